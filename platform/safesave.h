#pragma once
// Saving through a temporary file moved into place, with every error of the write seen.
// QSaveFile::commit() of Qt 6.4 renames the temporary file even when a buffered write failed at
// its final flush (a full disk, a file-size limit), which leaves an empty or cut file in place
// of the old one and reports success. Every save-and-rename of the program commits through here.

#include "platform/export.h"

#include <string>
#include <string_view>

class QSaveFile;

namespace plat {

// Flushes the file, checks the device's error and that the bytes reached the disk, and only
// then moves it into place. On any failure the temporary file is dropped, the old file stays as
// it was and the result is false.
QZVPLATFORM_EXPORT bool CommitSaveFile(QSaveFile &file);

// Writes bytes as the whole new content of path through a temporary file beside it; false (old
// file intact) when anything fails.
QZVPLATFORM_EXPORT bool WriteFileSafely(const std::string &path, std::string_view bytes);

// The same, with the system's text for the failure in reason ("No space left on device").
// With inPlaceInLockedFolder, an existing file that may be written in a folder that may not is
// rewritten in place, but only once room for the whole new content is reserved on the disk, so
// that a full disk still leaves it as it was.
QZVPLATFORM_EXPORT bool WriteFileSafely(const std::string &path, std::string_view bytes, std::string *reason,
                                        bool inPlaceInLockedFolder = false);

} // namespace plat
