#pragma once
// Shared set-up of the export tests: the export test catalogue, the program's strings, a profile
// and a folder of their own, messages recorded instead of shown, and the dialogs answered by the
// test.

#include "terminal/export/exportframe.h"
#include "terminal/model/qzvdocservices.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// PATH set for the life of the object, so that a test chooses which helper programs exist.
class PathOverride
{
public:
    explicit PathOverride(const QByteArray &path) : m_saved(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathOverride() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

class CQZVKonfDoc;

// The test data folder (tests/data) and a file in it.
std::string ExportTestData(const std::string &name = {});
std::string ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, const std::string &bytes);

class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A document opened from tests/data/<name> (its path stays that file's, so copy first when it
    // is to be saved).
    std::unique_ptr<CQZVKonfDoc> OpenConfig(const std::string &name);
    // A file in the test's own folder.
    std::string Temp(const std::string &name) const;
    // The texts of the messages shown so far.
    std::vector<std::string> MessageTexts() const;

    struct Message
    {
        std::string text;
        unsigned type;
    };
    std::vector<Message> m_messages;
    int m_answer = QZVMsg::IdOk;
    // What the file dialog answers: empty cancels. The last request is kept.
    std::string m_fileAnswer;
    ExportFileRequest m_lastRequest;
    int m_fileDialogs = 0;
    // What the folder browser answers, in turn; an empty entry cancels.
    std::vector<std::string> m_folderAnswers;
    std::vector<std::string> m_folderStarts;
    int m_blockAnswer = 0;
    std::uint32_t m_blockPreselect = 0;
    int m_blockDialogs = 0;
    QTemporaryDir m_dir;

private:
    CQZVDocServices m_savedServices;
    ExportPrompts m_savedPrompts;
    std::string m_savedProfile;
};
