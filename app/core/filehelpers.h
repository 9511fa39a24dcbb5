#pragma once
// File helpers shared by the subsystems: compare, copy with times, create a folder path.
// Paths may use "\" or "/".

#include <string>

// 1 when both files can be read whole and hold the same bytes (two empty files are equal); 0 in
// every other case, also for files of 4 GiB or more.
int CompareFiles(const std::string &path1, const std::string &path2);
// Creates the folder and the folders above it that are missing; errors are not reported.
void CreateDirectoryPath(const std::string &path);
// Copies source over destination and gives it the source's times and permissions; 1 on success,
// 0 on any error (a partial destination may remain).
int CopyFileKeepTime(const std::string &destination, const std::string &source);
