#pragma once
// Removes every file that a make, a compile or a download derives from a project, so that only the
// sources, the project file and the allocation list remain.

// name: a project of the projects folder, or null for the open project.
void CleanUpProject(const char *name);
