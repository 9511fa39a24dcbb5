#pragma once
// Shared pieces of the link tests: a user profile of their own, the messages the binding shows,
// and a window stand-in that collects the library's reply postings.

#include "platform/messages.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

class CControllerLink;

struct ShownMessage
{
    std::string text;
    UINT type = 0;
    UINT helpId = 0;
};

// Per test: an empty profile in a temporary folder, the link string table, the message recorder,
// and the binding's library folder (reset to the program folder at the end).
class LinkTestEnvironment
{
public:
    LinkTestEnvironment();
    ~LinkTestEnvironment();

    void setResourceSuffix(const char *suffix);
    std::string emptyFolder() const;

    std::vector<ShownMessage> messages;

private:
    QTemporaryDir m_dir;
};

// The folder of the access library built from corvane/ (QZV_BIN_DIR).
std::string corvaneBinFolder();
// The folder of the test program, where the stand-in libraries are.
std::string testFolder();
// True when the process still has the shared object of that file loaded.
bool isSharedObjectLoaded(const std::string &path);

// Opens a link for the owner window on the connection and logs in (the login closes on success
// and shows no result).
::testing::AssertionResult openLoggedInLink(std::unique_ptr<CControllerLink> &link, HWND owner,
                                            const std::string &connection);

struct Reply
{
    std::string text;
    WPARAM flags = 0;
    LPARAM user = 0;
};

class ReplyCollector
{
public:
    ReplyCollector();
    HWND handle() const;
    // Pumps the event loop until count replies have arrived or ms passed.
    bool waitFor(std::size_t count, int ms = 5000);
    std::vector<Reply> replies;

private:
    std::unique_ptr<plat::MessageTarget> m_target;
};
