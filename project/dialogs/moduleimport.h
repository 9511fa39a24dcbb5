#pragma once
// Importing a module file (a compiled module or a statement-list or ladder source) into the open
// project as a program, CMP or CFM, asked for in the Import Module dialog.

#include <string>

class QWidget;
struct ModuleEntry;

// source: the file; language 1 compiled, 2 statement list, 3 ladder (-1: nothing); comment preset
// in the dialog (the file's name when empty). The new (or reused) entry, or null when the user
// cancelled or the copy failed.
//
// The new program is written completely before the program it replaces is removed, so a failed
// copy leaves the project as it was.
ModuleEntry *ImportModule(const std::string &source, int language, const std::string &comment,
                          QWidget *parent = nullptr);

// The companion files tried for a source and an extension (".MFU"): the last extension replaced,
// then one more trailing extension removed each time while the name still has one.
std::string CompanionCandidates(const std::string &source, const std::string &extension, int index);
