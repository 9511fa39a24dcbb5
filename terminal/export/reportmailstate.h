#pragma once
// Whether the HTML report can be handed to a mail program, and why not: answered from the search
// path alone, so that the program shows the command's state before it opens this library.

#include <QStandardPaths>
#include <QString>

#include <string>

// The desktop's mail composer (xdg-email on the search path); empty when there is none.
inline QString MailProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

// Whether a mail program can be started.
inline bool MailHandlerAvailable()
{
    return !MailProgram().isEmpty();
}

// The tool tip of the disabled command; empty when a mail program is there.
inline std::string MailHandlerMissingHint()
{
    return MailHandlerAvailable() ? std::string()
                                  : std::string("Not available: no mail program is installed (xdg-email was not found).");
}
