#pragma once
// Turning a project package fetched from a controller into a new project in the projects folder:
// a current package (.ZIP) is unpacked here; one of the older generation (.SAV) needs two outside
// programs, started by argument list when they are installed in the program folder.

#include <functional>
#include <string>

using UploadLog = std::function<void(const std::string &text)>;

// The names under which the package is looked for on the controller: the run file's name without
// its last four characters, then ".SAV" or ".ZIP".
std::string UploadPackageName(const std::string &runFile, const char *extension);

// True when an entry name is the project file ("project.qdn" in any folder, without regard to case).
bool IsProjectFileEntry(const std::string &entryName);

// Unpacks a fetched archive into the new project folder. The name must be a plain project folder
// name that is not taken yet, the archive must hold a project file, and every entry must stay
// inside the new folder; every entry must give exactly the size and CRC it declares; otherwise
// nothing is created. Files keep their stored times. 1 on success; on failure reason (when given)
// receives what was wrong, naming the entry where one was.
int UnpackUploadedProject(const std::string &projectName, const std::string &archivePath, const UploadLog &log,
                          std::string *reason = nullptr);

// Converts a package of the older generation through the unpacker and the converter found in
// programFolder; 1 when the converter reported success. Without them the user learns which program
// is missing and where it was looked for.
int ConvertOldProjectUpload(const std::string &projectName, const std::string &packagePath,
                            const std::string &programFolder, const UploadLog &log);

// The outside program of that name in the folder (also in lower case, also without ".EXE"); empty
// when none is there.
std::string FindOutsideProgram(const std::string &folder, const std::string &name);

// Texts by id (5470-5481, 8609, 8623).
const char *UploadText(int id);
