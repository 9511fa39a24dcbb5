#pragma once
// The system's files are Windows-1252 text. The model keeps their bytes; this is the one table
// that turns them into Unicode where text meets Qt, the clipboard or UTF-8 output, and back.

#include "platform/export.h"

#include <QString>
#include <string>
#include <string_view>

namespace plat {

QZVPLATFORM_EXPORT QString fromAnsi(std::string_view text);
// Characters that Windows-1252 cannot hold become '?'.
QZVPLATFORM_EXPORT std::string toAnsi(QStringView text);
QZVPLATFORM_EXPORT std::string ansiToUtf8(std::string_view text);
QZVPLATFORM_EXPORT std::string utf8ToAnsi(std::string_view text);

// File names and paths are not file contents: they are the file system's own strings (UTF-8 here)
// and never go through the table above.
QZVPLATFORM_EXPORT QString fromPath(std::string_view path);
QZVPLATFORM_EXPORT std::string toPath(const QString &path);

} // namespace plat
