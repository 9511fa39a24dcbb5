#pragma once
// File helpers shared by the subsystems: compare, copy with times, create a folder path.
// Paths may use "\" or "/".

#include <string>

class QSaveFile;

// 1 when both files can be read whole and hold the same bytes (two empty files are equal); 0 in
// every other case, also for files of 4 GiB or more.
int CompareFiles(const std::string &path1, const std::string &path2);
// Creates the folder and the folders above it that are missing; errors are not reported.
void CreateDirectoryPath(const std::string &path);
// Copies source over destination and gives it the source's times and permissions; 1 on success,
// 0 on any error (a partial destination may remain).
int CopyFileKeepTime(const std::string &destination, const std::string &source);

// Copies a regular file into target (opened here for writing, committed by the caller): the
// destination stays whole until the commit. False on any error.
bool StageFileCopy(const std::string &source, QSaveFile &target);
// Replaces destination with a copy of source; an existing destination stays whole when it fails.
bool CopyFileOver(const std::string &source, const std::string &destination);
