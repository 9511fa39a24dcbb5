#pragma once
// File names as the system's Windows code wrote them: "\" and "/" alike, names compared without
// regard to case when a file is looked up.

#include "platform/export.h"

#include <string>
#include <string_view>

namespace plat {

// Backslashes turned into slashes.
QZVPLATFORM_EXPORT std::string toSlashes(std::string_view path);
// The existing file or folder whose components match path without regard to case; path itself
// (with slashes) when nothing matches.
QZVPLATFORM_EXPORT std::string findFileNoCase(std::string_view path);
// True for a plain relative name that stays inside the folder it is meant for: not empty, not
// absolute, no drive letter, no ".." component.
QZVPLATFORM_EXPORT bool isSafeRelativeName(std::string_view name);
// True when a resolved path is the folder or lies below it, compared name by name (both already
// made canonical by the caller); false when either is empty.
QZVPLATFORM_EXPORT bool isInsideFolder(std::string_view path, std::string_view folder);
// The folder of the running program (where the data files lie beside it).
QZVPLATFORM_EXPORT std::string programFolder();
// Folder and name joined with one "/".
QZVPLATFORM_EXPORT std::string joinPath(std::string_view folder, std::string_view name);
// "Corvane.DLL" -> "libCorvane.so": the platform's file name of a library named the Windows way.
QZVPLATFORM_EXPORT std::string sharedLibraryFileName(std::string_view dllName);

} // namespace plat
