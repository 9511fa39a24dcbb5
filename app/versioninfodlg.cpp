/*
 * Gathers pairs of module and version text from four sources and shows them in a two-column list.
 * The constructor runs BuildRows once, which joins the static row builders in a fixed order:
 * program folder, catalogue, version text file, adapter drivers. The result stays in m_rows, and
 * both the list and the clipboard text come from it, so a copy matches what is shown even if files
 * change while the dialog is open. A source that finds nothing adds no rows. The catalogue and the
 * version file show the file's time when they give no version text.
 */
#include "app/versioninfodlg.h"

#include "appservices/shellhelpers.h"
#include "app/moduleversion.h"
#include "link/comportscan.h"
#include "platform/codepage.h"
#include "platform/comports.h"
#include "platform/paths.h"
#include "platform/textfold.h"
#include "terminal/model/modulecatalog.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSizeGrip>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <ctime>

namespace {

// "%c" of a time in seconds.
std::string localeTime(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[128] = {};
    std::strftime(text, sizeof text, "%c", &tm);
    return text;
}

// The first line of a sysfs attribute.
std::string readSysfs(const QString &path)
{
    // A missing or unreadable attribute gives an empty string, just as an empty one does;
    // AdapterDriverRows takes that as the sign to try its next source.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine().trimmed().toStdString();
}

// Ports without both USB ids are turned away before the scan. For the others the scan runs first,
// so that IsQZVPort is asked after it.
bool isAdapter(const QSerialPortInfo &info)
{
    if (!info.hasVendorIdentifier() || !info.hasProductIdentifier())
        return false;
    ScanComPorts();
    const int n = plat::comPortNumber(info.systemLocation().toStdString());
    // The test for n > 0 comes first so that a zero or negative number is not cast to unsigned and
    // looked up as a port.
    return n > 0 && IsQZVPort(unsigned(n));
}

} // namespace

CVersionInfoDlg::CVersionInfoDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("102"));
    setWindowTitle(QStringLiteral("Version Info"));
    setSizeGripEnabled(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("2018"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Module"), QStringLiteral("Version")});
    // Starting widths only; the loop after the rows are added sets both columns again.
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 150);
    auto *copy = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    copy->setObjectName(QStringLiteral("1012"));
    copy->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    copy->setToolTip(copy->text());
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(copy);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(copy, &QPushButton::clicked, this, &CVersionInfoDlg::OnCopyToClipboard);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    m_rows = BuildRows(plat::programFolder());
    for (const VersionRow &row : m_rows)
        m_list->addTopLevelItem(new QTreeWidgetItem({plat::fromAnsi(row.first), plat::fromAnsi(row.second)}));
    // Runs after the rows are in, since the fit depends on their texts. A column still gets at
    // least its header's size hint.
    for (int c = 0; c < 2; ++c) {
        m_list->resizeColumnToContents(c);
        m_list->setColumnWidth(c, std::max(m_list->columnWidth(c), m_list->header()->sectionSizeHint(c)));
    }
    resize(520, 360);
}

// Goes over one name-sorted file list in several passes, so the order of the passes sets the order
// of the groups. A file that fits more than one pass keeps its first place.
std::vector<VersionRow> CVersionInfoDlg::ProgramFileRows(const std::string &programFolder)
{
    std::vector<VersionRow> rows;
    const QDir dir(plat::fromAnsi(programFolder));
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    // Compares without case against the rows so far. An executable jqx, for example, is added by
    // the first pass and met again by the last, where this keeps it from getting a second row.
    // Names that differ only in case count as one file too.
    auto listed = [&](const QString &name) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const VersionRow &row) { return plat::equalNoCase(row.first, plat::toAnsi(name)); });
    };
    auto add = [&](const QFileInfo &file) {
        if (listed(file.fileName()))
            return;
        CModuleVersion version;
        version.GetFileVersionInfo(plat::toAnsi(file.filePath()));
        rows.push_back({plat::toAnsi(file.fileName()), version.GetValue("FileVersion")});
    };
    // The programs first, then the libraries, then the other programs of the folder.
    for (const char *name : {"jqx", "qzv-vkw"}) {
        for (const QFileInfo &file : files) {
            if (file.fileName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                add(file);
        }
    }
    // Takes plain and versioned library names: libx.so by its ending, libx.so.1 by the ".so."
    // inside it. Only the ending is matched without case.
    for (const QFileInfo &file : files) {
        if (file.fileName().endsWith(QStringLiteral(".so"), Qt::CaseInsensitive) || file.fileName().contains(QStringLiteral(".so.")))
            add(file);
    }
    // suffix() is the text after the last dot, so run.sh is left out even with execute permission,
    // while an executable file named tool is taken.
    for (const QFileInfo &file : files) {
        if (file.isExecutable() && file.suffix().isEmpty())
            add(file);
    }
    return rows;
}

std::vector<VersionRow> CVersionInfoDlg::CatalogRows()
{
    // No path means no row; a path without a version text still gets one, with the file's time
    // instead.
    const std::string path = GetCatalogFilePath();
    if (path.empty())
        return {};
    std::string version = GetCatalogVersion();
    if (version.empty())
        version = localeTime(GetFileTime64(path));
    return {{plat::toAnsi(QFileInfo(plat::fromAnsi(path)).fileName()), version}};
}

std::vector<VersionRow> CVersionInfoDlg::VersionFileRows(const std::string &programFolder)
{
    const std::string path = plat::findFileNoCase(plat::joinPath(programFolder, "Version.txt"));
    QFile file(plat::fromAnsi(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::string text = file.read(512).toStdString();
    // Each round turns one CR LF into a space, so the lines "1.2" and "b7" show as "1.2 b7" in a
    // single row. The text gets one character shorter every time, so the loop ends. A lone LF
    // stays.
    for (std::size_t pos; (pos = text.find("\r\n")) != std::string::npos;)
        text.replace(pos, 2, " ");
    if (text.empty())
        text = localeTime(GetFileTime64(path));
    return {{"version.txt", text}};
}

std::vector<VersionRow> CVersionInfoDlg::AdapterDriverRows()
{
    std::vector<VersionRow> rows;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (!isAdapter(info))
            continue;
        const int n = plat::comPortNumber(info.systemLocation().toStdString());
        // What Linux tells of the driver: its name and the module's version, else the kernel's.
        const QString device = QStringLiteral("/sys/class/tty/%1/device").arg(info.portName());
        // The driver entry is a symbolic link whose target ends in the driver's name: a target
        // ending in /drivers/ftdi_sio gives ftdi_sio. Without the link the name is empty.
        std::string driver = plat::toAnsi(QFileInfo(device + QStringLiteral("/driver")).symLinkTarget().section('/', -1));
        // Looks for a kernel module with the driver's name. Without a name there is no such path
        // to read, and the kernel release below is used.
        std::string version = driver.empty() ? std::string() : readSysfs(QStringLiteral("/sys/module/%1/version").arg(plat::fromAnsi(driver)));
        if (version.empty())
            version = readSysfs(QStringLiteral("/proc/sys/kernel/osrelease"));
        if (version.empty())
            version = "?.?.?.?";
        // Must come after the version lookup, which tests for an empty driver name.
        if (driver.empty())
            driver = "unknown driver";
        rows.push_back({GetComPortName(unsigned(n)), version + " (" + driver + ", " + info.systemLocation().toStdString() + ")"});
    }
    return rows;
}

std::vector<VersionRow> CVersionInfoDlg::BuildRows(const std::string &programFolder)
{
    std::vector<VersionRow> rows = ProgramFileRows(programFolder);
    // The returned vector lives until its loop ends, so its rows can be moved out instead of
    // copied.
    for (VersionRow &row : CatalogRows())
        rows.push_back(std::move(row));
    for (VersionRow &row : VersionFileRows(programFolder))
        rows.push_back(std::move(row));
    for (VersionRow &row : AdapterDriverRows())
        rows.push_back(std::move(row));
    return rows;
}

std::string CVersionInfoDlg::CopyText(const std::vector<VersionRow> &rows)
{
    std::string text;
    for (const VersionRow &row : rows)
        text += row.first + "\t" + row.second + "\r\n";
    return text;
}

void CVersionInfoDlg::OnCopyToClipboard()
{
    CopyTextToClipboard(CopyText(m_rows).c_str());
}
