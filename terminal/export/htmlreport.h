#pragma once
// The HTML report of a configuration: picture, module table, system parameters, one section per
// module, trace parameters and the diagnosis trace; online also the uploaded values. Texts from
// the catalogue, the modules and the terminal are escaped, so a comment cannot add markup.

#include <string>

class CQZVKonfDoc;
struct KvrEntry;

// The page as UTF-8 text with "\n" line ends. pagePath names the picture beside the page;
// withPicture false leaves the picture out (it is the only part that depends on the drawing).
std::string BuildHtmlReport(CQZVKonfDoc &doc, const std::string &pagePath, const std::string &configPath,
                            bool temporary, bool withPicture = true);
// Writes the page (CR LF line ends) and, unless the picture is embedded, the BMP beside it.
// False when the page could not be written (message 565); an existing page is then left as it
// was. A picture that cannot be written is reported the same way, the page stays.
bool WriteHtmlReport(CQZVKonfDoc &doc, const std::string &pagePath, const std::string &configPath, bool temporary);
std::string FormatKvrModuleName(const KvrEntry &entry, bool plain);
// "&", "<", ">" and '"' as entities.
std::string HtmlEscape(const std::string &utf8);
// The picture file beside a page: everything from the name's last "." replaced by ".bmp".
std::string HtmlPicturePath(const std::string &pagePath);

// Shows a written page in the desktop's browser (xdg-open); a browser that cannot be started is
// reported when the opener gives up.
void OpenReportPage(const std::string &path);
// The command handlers of Save As HTML (opens the page) and Send HTML report (mails it).
void OnFileSaveAsHtml(CQZVKonfDoc &doc);
void OnFileSendHtmlReport(CQZVKonfDoc &doc);
