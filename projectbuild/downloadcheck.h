#pragma once
// Decides from the project folder alone whether the last build may be downloaded: the run file,
// the DOWNLOAD section that the build wrote and the files named there, compared with the disk.

#include <string>

struct DownloadCheckOutputs
{
    bool autostart = false;
    char portDigit = '1';
    bool stopFirst = false;
    bool unloadFirst = false;
    std::string requiredDrives;
    bool rebootNeeded = false;
    unsigned totalSize = 0; // added to; the caller clears it first
};

enum DownloadCheckResult {
    DOWNLOAD_CHECK_CURRENT = 0,    // the build may be downloaded
    DOWNLOAD_CHECK_NOT_RECENT = 1, // a make is due; the caller asks
    DOWNLOAD_CHECK_REFUSED = 2,    // the build cannot be downloaded as it is
};

// Outputs are written as far as the check gets before it returns DOWNLOAD_CHECK_REFUSED.
int CheckProjectBeforeDownload(const std::string &projectFolder, const std::string &target,
                               const std::string &projectName, const std::string &runFile,
                               DownloadCheckOutputs &outputs);
