#pragma once
// The files a compile writes anew each time (the log, the cross reference, the object module) are
// overwritten in place and cut to their new length, not truncated when opened: truncating frees a
// file's blocks (trimming them at once on a disk mounted with discard) and makes the file system
// allocate new ones when the file is closed, on every compile of every build.

#include <cstdio>
#include <string>

// Opens path for writing like std::fopen with mode "w", "wb", "w+" or "w+b", but keeps what the
// file holds until CutAtPosition or CloseRewritten. Null when it cannot be opened.
std::FILE *OpenForRewrite(const std::string &path, const char *mode);
// Flushes the stream and cuts a regular file at the stream's position. False when either fails.
bool CutAtPosition(std::FILE *file);
// CutAtPosition and fclose. False when either fails.
bool CloseRewritten(std::FILE *file);
