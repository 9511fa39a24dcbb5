/*
 * Builds the settings dialog for a CMDIClient and passes the user's changes on to it. Values live
 * in three places: the controls, the dialog's fields and the client. updateData moves them between
 * controls and fields and never touches the client; the handlers do that. The mode and origin
 * handlers read the controls first and call the client second, while OnReset goes the other way,
 * from client to fields to controls. m_ready tells whether a change signal of the origin boxes may
 * be taken as the user's.
 */
#include "shell/mdiclientdlg.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "shell/mdiclient.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Radio buttons in the order of the display modes 0-3.
constexpr int kModeIds[] = {1004, 1003, 1008, 1009};
// Indexed by mode, like kModeIds, so both must keep the order of CMDIClient::DisplayMode.
constexpr const char *kModeTexts[] = {"Tile", "Center", "Stretch", "Custom"};

QColor colourOf(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// "Images (*.bmp, *.gif, *.jpg)|*.bmp;*.gif;*.jpg|All files (*.*)|*.*||" as the file dialog's list.
QString imageFilter()
{
    const QStringList parts = plat::fromAnsi(plat::LoadString(201)).split(QLatin1Char('|'));
    QStringList filters;
    // The parts come in pairs of label and patterns, and the closing "||" leaves empty parts that
    // end the loop. "All files (*.*)" with "*.*" becomes "All files (*.*) (*.*)"; Qt takes the
    // patterns from the last parentheses, separated by spaces, hence the replaced semicolons.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

CMDIClientDlg::CMDIClientDlg(CMDIClient *client, QWidget *parent)
    : QDialog(parent)
    , m_client(client)
    , m_fileName(client->GetFileName())
    , m_displayMode(client->GetDisplayMode())
    , m_originX(client->GetOriginX())
    , m_originY(client->GetOriginY())
    , m_autoSave(client->GetAutoSave() != 0)
{
    setObjectName(QStringLiteral("135"));
    setWindowTitle(QStringLiteral("Background Settings"));
    auto *layout = new QVBoxLayout(this);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Picture:"), this));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("2036"));
    fileRow->addWidget(m_file, 1);
    auto *browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("1089"));
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance(browse->text()) + 24);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);

    auto *modes = new QGroupBox(QStringLiteral("Display"), this);
    auto *grid = new QGridLayout(modes);
    auto *group = new QButtonGroup(this);
    // The mode number serves as button id and grid row, so the origin boxes in rows 2 and 3 stand
    // beside Stretch and Custom.
    for (int mode = 0; mode < 4; ++mode) {
        m_modes[mode] = new QRadioButton(QString::fromLatin1(kModeTexts[mode]), modes);
        m_modes[mode]->setObjectName(QString::number(kModeIds[mode]));
        group->addButton(m_modes[mode], mode);
        grid->addWidget(m_modes[mode], mode, 0);
    }
    // The origin: an edit with its spin (1010 with 1001, 1011 with 1013), 0 to 1000.
    auto makeOrigin = [&](const char *label, int editId, int row) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), modes), row, 1);
        auto *spin = new QSpinBox(modes);
        spin->setObjectName(QString::number(editId));
        spin->setRange(0, 1000);
        grid->addWidget(spin, row, 2);
        return spin;
    };
    m_x = makeOrigin("X:", 1010, 2);
    m_y = makeOrigin("Y:", 1011, 3);
    layout->addWidget(modes);

    m_autoSaveBox = new QCheckBox(QStringLiteral("Autosave"), this);
    m_autoSaveBox->setObjectName(QStringLiteral("1000"));
    layout->addWidget(m_autoSaveBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Buttons in the action and reset roles emit neither accepted nor rejected, so the dialog
    // stays open after them.
    auto *background = buttons->addButton(QStringLiteral("Background"), QDialogButtonBox::ActionRole);
    background->setObjectName(QStringLiteral("1044"));
    auto *reset = buttons->addButton(QStringLiteral("Reset"), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("1043"));
    layout->addWidget(buttons);

    updateData(false);
    enableOrigin();
    m_ready = true;

    // idClicked follows clicks, not setChecked, so filling the controls from the fields does not
    // run onModeClicked.
    connect(group, &QButtonGroup::idClicked, this, [this](int) { onModeClicked(); });
    connect(m_x, &QSpinBox::valueChanged, this, [this](int) { onOriginChanged(); });
    connect(m_y, &QSpinBox::valueChanged, this, [this](int) { onOriginChanged(); });
    connect(background, &QPushButton::clicked, this, &CMDIClientDlg::OnBackground);
    connect(reset, &QPushButton::clicked, this, &CMDIClientDlg::OnReset);
    connect(browse, &QPushButton::clicked, this, &CMDIClientDlg::OnBrowse);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMDIClientDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMDIClientDlg::reject);
}

void CMDIClientDlg::updateData(bool save)
{
    if (save) {
        m_fileName = m_file->text();
        // With no button checked the field keeps its value. That happens for a mode outside 0-3,
        // for which the filling branch below checks none.
        for (int mode = 0; mode < 4; ++mode)
            if (m_modes[mode]->isChecked())
                m_displayMode = mode;
        m_originX = m_x->value();
        m_originY = m_y->value();
        m_autoSave = m_autoSaveBox->isChecked();
        return;
    }
    // Without the guard a reset from origin (25, 35) would go wrong: setting X to 0 would run
    // onOriginChanged, which would read the old 35 from Y back into m_originY and the client.
    // Restoring the former value, rather than true, keeps the guard in force until construction is
    // done.
    const bool ready = m_ready;
    m_ready = false; // the controls' change signals are not the user's
    m_file->setText(m_fileName);
    if (m_displayMode >= 0 && m_displayMode < 4)
        m_modes[m_displayMode]->setChecked(true);
    m_x->setValue(m_originX);
    m_y->setValue(m_originY);
    m_autoSaveBox->setChecked(m_autoSave);
    m_ready = ready;
}

void CMDIClientDlg::enableOrigin()
{
    // This looks at the field, not at the radio buttons, so callers bring m_displayMode up to date
    // first.
    const bool custom = m_displayMode == CMDIClient::Custom;
    m_x->setEnabled(custom);
    m_y->setEnabled(custom);
}

void CMDIClientDlg::onModeClicked()
{
    updateData(true);
    m_client->SetDisplayMode(m_displayMode);
    enableOrigin();
}

void CMDIClientDlg::onOriginChanged()
{
    if (!m_ready)
        return;
    updateData(true);
    m_client->SetOrigin(m_originX, m_originY);
}

void CMDIClientDlg::OnBackground()
{
    const QColor chosen = QColorDialog::getColor(colourOf(m_client->GetBkColor()), this);
    // A cancelled colour dialog returns an invalid colour, and the client then keeps its own.
    if (chosen.isValid())
        m_client->SetBkColor(COLORREF(chosen.red()) | (COLORREF(chosen.green()) << 8) | (COLORREF(chosen.blue()) << 16));
}

void CMDIClientDlg::OnReset()
{
    m_client->Reset();
    m_fileName = m_client->GetFileName();
    m_displayMode = m_client->GetDisplayMode();
    m_originX = m_client->GetOriginX();
    m_originY = m_client->GetOriginY();
    updateData(false);
    enableOrigin();
}

void CMDIClientDlg::OnBrowse()
{
    updateData(true);
    // A file dialog may change the working directory; it is put back on either outcome, so that
    // relative paths elsewhere keep their meaning.
    const QString folder = QDir::currentPath();
    QFileDialog dialog(this, QString(), m_fileName, imageFilter());
    dialog.setObjectName(QStringLiteral("BackgroundFile"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    QDir::setCurrent(folder);
    if (!chosen)
        return;
    m_fileName = dialog.selectedFiles().front();
    m_file->setText(m_fileName);
    m_client->LoadBackground(m_fileName, CMDIClient::kLoadMap3DColors);
}

void CMDIClientDlg::accept()
{
    updateData(true);
    // Mode and origin reached the client when they changed. The autosave box has no handler of its
    // own and is handed over only here, so Cancel drops a changed tick.
    m_client->SetAutoSave(m_autoSave);
    QDialog::accept();
}
