/*
 * Tests two things that must be ready without any set-up call: the registered window messages and
 * the built-in string tables. The message test compares each stored id with a fresh registration
 * of the same name and checks that no two ids coincide. The string tests look up texts by number,
 * then read the table files from the program's resources to make sure that each number belongs to
 * one file.
 */
#include "appservices/registeredmessages.h"

#include "platform/messages.h"
#include "platform/stringtable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <map>
#include <set>

namespace {

TEST(RegisteredMessages, EveryMessageHasItsOwnSharedId)
{
    // Registered at start: set before any test runs, and the same id as anyone registering the name.
    struct Case
    {
        UINT id;
        const char *name;
    };
    // Pairs each id with the literal name it must be registered under. Another program finds the
    // message by this text alone, so changing a name cuts the connection to it.
    const Case cases[] = {
        {g_uJQX4MessageWindowMsg, "JQX4MessageWindowMsg"},
        {g_uIAmAJQXProgramMsg, "I_am_a_JQX_program"},
        {g_uFindReplaceMsg, "commdlg_FindReplace"},
        {g_uJQX4CIVJQDeadMsg, "JQX4CI_VJQ_Dead_Msg"},
        {g_uJQX4DownloadMsgWhatName, "JQX4DownloadMsgWhatName"},
        {GetJQX4FTPWindowMsgComplete(), "JQX4FTPWindowMsgComplete"},
        {GetJQX4FTPWindowMsgProgress(), "JQX4FTPWindowMsgProgress"},
        {GetJQX4FTPWindowMsgFileInfo(), "JQX4FTPWindowMsgFileInfo"},
        {GetQZVUploadWindowMsgComplete(), "QZVUploadWindowMsgComplete"},
        {GetQZVUploadWindowMsgProgress(), "QZVUploadWindowMsgProgress"},
    };
    std::set<UINT> ids;
    for (const auto &c : cases) {
        // Registered messages get ids from 0xC000 to 0xFFFF, apart from the ranges for system and
        // private messages.
        EXPECT_GE(c.id, 0xC000u) << c.name;
        // Registering a known name again returns the existing id, so equality proves that the
        // stored id belongs to exactly this name.
        EXPECT_EQ(plat::RegisterWindowMessage(c.name), c.id) << c.name;
        ids.insert(c.id);
    }
    // The set drops duplicates, so a smaller size means that two names share an id.
    EXPECT_EQ(ids.size(), std::size(cases));
    EXPECT_EQ(GetQZVUploadWindowMsgComplete(), GetQZVUploadWindowMsgComplete());
    EXPECT_EQ(RegisterJQX4MessageWindowMsg(), g_uJQX4MessageWindowMsg);
}

TEST(ProgramStrings, BuiltInTablesLoadWithoutSetUp)
{
    // resources/strings/ui.txt is one of the built-in tables.
    EXPECT_GT(plat::programStrings().size(), 0u);
    EXPECT_EQ(plat::LoadString(61712), "Enter an integer.");
    // An unknown number gives an empty text, not an error.
    EXPECT_EQ(plat::LoadString(0xFFFFFFF0u), "");
}

TEST(ProgramStrings, NoNumberIsUsedByTwoTables)
{
    const QDir dir(QStringLiteral(":/strings"));
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files);
    // Without this check a missing resource folder would let the loops below pass without testing
    // anything.
    EXPECT_FALSE(files.isEmpty());
    std::map<QString, QString> owner; // number -> file
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        std::set<QString> inThisFile;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith('#') || !line.contains('\t'))
                continue;
            const QString number = QString::fromLatin1(line.left(line.indexOf('\t'))).trimmed();
            EXPECT_TRUE(inThisFile.insert(number).second)
                << "string " << number.toStdString() << " twice in " << name.toStdString();
            // emplace keeps an existing entry and returns it, so "it" names the first file that
            // used the number. A repeat within the same file passes here, as the check above has
            // already reported it.
            const auto [it, fresh] = owner.emplace(number, name);
            EXPECT_TRUE(fresh || it->second == name)
                << "string " << number.toStdString() << " in " << it->second.toStdString() << " and " << name.toStdString();
        }
    }
}

} // namespace
