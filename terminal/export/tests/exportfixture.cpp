/*
 * Runs each export test against replaced process-wide services, prompts and profile path, which
 * record what the export asks and answer from fixture members. SetUp saves each of these before
 * changing it, and TearDown puts the saved copies back. The handlers read the answer members when
 * they are called, so a test may change an answer between two exports and look at the counters and
 * lists afterwards. The free functions find test data and move whole files as raw bytes.
 */
#include "exportfixture.h"

#include "terminal/export/l5kmoduleblock.h"

#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QDir>
#include <QFile>

// Without a name the folder comes back with no trailing slash, the form that comparisons with a
// dialog's start folder rely on.
std::string ExportTestData(const std::string &name)
{
    const std::string dir = QZV_EXPORT_TEST_DATA;
    return name.empty() ? dir : dir + "/" + name;
}

// A file that cannot be opened and an empty file both give an empty string, so a test for absence
// has to ask the file system instead.
std::string ReadBytes(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// ASSERT_TRUE leaves only this function, which is why it returns void. The calling test records
// the failure and carries on.
void WriteBytes(const std::string &path, const std::string &bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), qint64(bytes.size()));
}

void ExportTest::SetUp()
{
    // The string table belongs to the process, so its files are loaded once, by the first test
    // that gets here, in name order.
    static bool stringsLoaded = false;
    if (!stringsLoaded) {
        stringsLoaded = true;
        const QDir dir(QStringLiteral(QZV_EXPORT_TEST_DATA "/../../../../resources/strings"));
        for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
            plat::programStrings().loadFile(dir.filePath(name).toStdString());
    }
    ASSERT_TRUE(m_dir.isValid());
    m_savedProfile = plat::UserProfile::instance().path();
    plat::UserProfile::instance().setPath(Temp("profile.ini"));
    m_savedServices = CQZVDocServices::instance();
    // Starting from default-constructed services keeps handlers set earlier out of the test. The
    // handler below captures this and must be gone before the fixture is.
    CQZVDocServices::instance() = CQZVDocServices();
    CQZVDocServices::instance().messageBox = [this](const std::string &text, unsigned type) {
        m_messages.push_back({text, type});
        return m_answer;
    };
    m_savedPrompts = GetExportPrompts();
    ExportPrompts &prompts = GetExportPrompts();
    prompts.chooseFile = [this](const ExportFileRequest &request, std::string &path) {
        ++m_fileDialogs;
        m_lastRequest = request;
        path = m_fileAnswer;
        return !path.empty();
    };
    prompts.chooseFolder = [this](const std::string &, const std::string &start, std::string &folder) {
        m_folderStarts.push_back(start);
        // With no answers left the browser cancels, so an export that keeps asking for another
        // folder comes to an end.
        if (m_folderAnswers.empty())
            return false;
        folder = m_folderAnswers.front();
        m_folderAnswers.erase(m_folderAnswers.begin());
        return !folder.empty();
    };
    prompts.chooseL5kBlock = [this](const std::vector<L5kModuleBlock> &, std::uint32_t preselect) {
        ++m_blockDialogs;
        m_blockPreselect = preselect;
        return m_blockAnswer;
    };
    ASSERT_EQ(SetCatalogFile(ExportTestData(), "QZV", "GB", 0, "4.20"), 1);
    ClearCatalogSupplement();
    SetOnlineMode(false);
}

// Runs after a failed assertion in the test body as well, so one failing test does not pass its
// handlers on to the next.
void ExportTest::TearDown()
{
    SetOnlineMode(false);
    ClearCatalogSupplement();
    GetExportPrompts() = m_savedPrompts;
    CQZVDocServices::instance() = m_savedServices;
    plat::UserProfile::instance().setPath(m_savedProfile);
}

std::unique_ptr<CQZVKonfDoc> ExportTest::OpenConfig(const std::string &name)
{
    auto doc = std::make_unique<CQZVKonfDoc>();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the caller still gets a document, but not a loaded one.
    EXPECT_TRUE(doc->OnOpenDocument(ExportTestData(name))) << name;
    return doc;
}

std::string ExportTest::Temp(const std::string &name) const
{
    return m_dir.filePath(QString::fromStdString(name)).toStdString();
}

std::vector<std::string> ExportTest::MessageTexts() const
{
    std::vector<std::string> texts;
    for (const Message &m : m_messages)
        texts.push_back(m.text);
    return texts;
}
