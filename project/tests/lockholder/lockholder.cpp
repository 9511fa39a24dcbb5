// A second program instance for the lock tests: opens a project, reports it by creating the ready
// file, and keeps it open until its standard input ends (or it is killed).
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    SetUiMessageBoxHandler([](const std::string &, UINT, UINT) { return 3; }); // Abort
    SetProjectsDir(argv[1]);
    CJQXProject project;
    if (!project.Open(argv[2]))
        return 1;
    if (std::FILE *ready = std::fopen(argv[3], "w"))
        std::fclose(ready);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    project.Close();
    return 0;
}
