/*
 * Puts the catalogue, the string tables and the document services into a known state before a test
 * and back afterwards. SetUp saves the services before replacing them, and TearDown puts them
 * back.
 */
#include "configfixture.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/qzvkonfdoc.h"

#include "platform/stringtable.h"

#include <QDir>
#include <QFileInfo>

namespace configfixture {

std::string SourceDir()
{
    // QZV_SOURCE_DIR wins; otherwise the root is three folders above this file's own.
    QString root = qEnvironmentVariable("QZV_SOURCE_DIR");
    if (root.isEmpty())
        root = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../../.."));
    return QDir(root).absolutePath().toStdString();
}

int UseShippedCatalog(const std::string &language, int status, const std::string &version)
{
    return SetCatalogFile(SourceDir() + "/resources", "QZV", language, status, version);
}

int Index(int typeCode, int subcode)
{
    return FindCatalogIndex(typeCode, subcode);
}

} // namespace configfixture

void ConfigTest::SetUp()
{
    // The string tables outlive a test, so one load serves the whole process.
    static bool stringsLoaded = false;
    if (!stringsLoaded) {
        stringsLoaded = true;
        const QDir dir(QString::fromStdString(configfixture::SourceDir() + "/resources/strings"));
        for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
            plat::programStrings().loadFile(dir.filePath(name).toStdString());
    }
    m_savedServices = CQZVDocServices::instance();
    CQZVDocServices::instance() = CQZVDocServices();
    // The handler captures this fixture, so it must not outlive it; TearDown's restore ends its
    // use.
    CQZVDocServices::instance().messageBox = [this](const std::string &text, unsigned type) {
        m_messages.push_back({text, type});
        return m_answer;
    };
    // Fails the test before its body runs; TearDown still follows.
    ASSERT_EQ(configfixture::UseShippedCatalog(), 1);
    ClearCatalogSupplement();
    SetOnlineMode(false);
}

void ConfigTest::TearDown()
{
    SetOnlineMode(false);
    ClearCatalogSupplement();
    CQZVDocServices::instance() = m_savedServices;
}
