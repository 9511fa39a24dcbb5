#pragma once
// A written report page handed to the user's mail program as the attachment of a new mail,
// through xdg-email.

#include "terminal/export/reportmailstate.h"

#include <string>

class CHTMLDocument
{
public:
    explicit CHTMLDocument(std::string path) : m_path(std::move(path)) {}
    virtual ~CHTMLDocument() = default;

    const std::string &GetPathName() const { return m_path; }
    // Starts the mail program and waits for it; reports failures itself. The page stays.
    void SendMail();

private:
    std::string m_path;
};
