#pragma once
// The update file Update.RUN: the records of Project.RUN that differ from the last downloaded run
// file Download.RUN, each with where it goes, so that the controller can rebuild Project.RUN from
// Download.RUN without receiving the whole file.

#include <cstdint>
#include <cstdio>
#include <vector>

// Text ids of the update file's failures (the texts are in updatefile.cpp).
enum UpdateFileText {
    UPDATE_NO_PROJECT = 5800,
    UPDATE_NO_PROJECT_RUN = 5801,
    UPDATE_NO_DOWNLOAD_RUN = 5802,
    UPDATE_READ_FAILED = 5803,
    UPDATE_TOO_DIFFERENT = 5804,
    UPDATE_CANNOT_CREATE = 5807,
    UPDATE_WRITE_FAILED = 5808,
};

// Writes the update records of project against download and the end record to out. 0 on success,
// else UPDATE_TOO_DIFFERENT (the record types differ, or a run file is damaged: a record that
// does not fit, no end record, or bytes behind it) or UPDATE_WRITE_FAILED.
int WriteUpdateRecords(const std::vector<std::uint8_t> &project, const std::vector<std::uint8_t> &download,
                       std::FILE *out);

// The controller's side: applies an update file to the image of Download.RUN. False (image in an
// unspecified state) for an update file that is cut, has a wrong checksum or moves bytes outside
// the image.
bool ApplyUpdateFile(std::vector<std::uint8_t> &image, const std::vector<std::uint8_t> &update);

// For the open project: compares Project.RUN with Download.RUN and writes Update.RUN in the project
// folder. 1 when Update.RUN was written completely; 0 after an error text, with no Update.RUN left.
int CreateDownloadFiles();
