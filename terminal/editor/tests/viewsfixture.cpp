/*
 * Puts the state the editor views depend on into known shape for a test. That state is
 * process-wide: the string table, the chosen catalogue and the user profile's path all outlive the
 * call that sets them, so a later choice of catalogue replaces an earlier one. ResourcesDir is the
 * root from which both the strings and the shipped catalogue are found.
 */
#include "viewsfixture.h"

#include "terminal/model/modulecatalog.h"

#include "platform/stringtable.h"
#include "platform/userprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace viewsfixture {

std::string ResourcesDir()
{
    QString root = qEnvironmentVariable("QZV_SOURCE_DIR");
    // The fallback climbs three folders from terminal/editor/tests to reach the root that holds
    // resources.
    if (root.isEmpty()) // run by hand: the tree this file was compiled from
        root = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../../.."));
    return QDir(root).absoluteFilePath(QStringLiteral("resources")).toStdString();
}

bool UseShippedCatalog()
{
    return SetCatalogFile(ResourcesDir(), "QZV", "GB", 0, "4.20") == 1;
}

void LoadStrings()
{
    static bool loaded = false;
    if (loaded)
        return;
    // Set before the loading, so a run that finds no files is not repeated by later calls.
    loaded = true;
    const QDir dir(QString::fromStdString(ResourcesDir()) + QStringLiteral("/strings"));
    // Sorting by name keeps the load order the same on every machine.
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        plat::programStrings().loadFile(dir.filePath(name).toStdString());
}

std::string UseCatalog(const QTemporaryDir &dir, const std::string &iniText)
{
    // QFile creates the file but not its folder, so the folder has to come first.
    QDir(dir.path()).mkpath(QStringLiteral("QZV"));
    QFile f(dir.path() + QStringLiteral("/QZV/QZV_GB.INI"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(iniText.data(), qint64(iniText.size()));
        // Closing flushes the text to disk before SetCatalogFile is given the folder.
        f.close();
    }
    SetCatalogFile(dir.path().toStdString(), "QZV", "GB", 0, "4.20");
    return dir.path().toStdString();
}

void WriteBmp(const std::string &path, int w, int h, unsigned rgb)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The colour is read as 0xRRGGBB, so 0xFF0000 fills the image red; fromRgb ignores the top
    // byte.
    img.fill(QColor::fromRgb(rgb));
    img.save(QString::fromStdString(path), "BMP");
}

// The old path is saved in the initialiser, before the body replaces it. Nested scopes must
// therefore end in reverse order to get back to the first path.
ScopedProfile::ScopedProfile(const QTemporaryDir &dir) : m_previous(plat::UserProfile::instance().path())
{
    plat::UserProfile::instance().setPath(dir.filePath(QStringLiteral("profile.ini")).toStdString());
}

ScopedProfile::~ScopedProfile()
{
    plat::UserProfile::instance().setPath(m_previous);
}

void SavePng(QWidget *widget, const char *name)
{
    const QString dir = qEnvironmentVariable("QZV_VIEWS_PNG_DIR");
    if (!dir.isEmpty() && widget)
        widget->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

} // namespace viewsfixture
