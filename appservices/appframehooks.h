#pragma once
// What the frames (a layer above this one, below the application object) need of the application
// object. The application object fills these at start-up; unset hooks do nothing.

#include <functional>
#include <string>
#include <vector>

struct CAppFrameHooks
{
    static CAppFrameHooks &instance();

    std::function<void()> saveMainWindowPlacement;
    // False when the user cancelled closing the project.
    std::function<bool()> closeProject;
    // Application-level commands that the frame hands on when it does not handle them itself.
    std::function<bool(int id)> onCommand;
    std::function<bool(int id)> isCommandEnabled;
    // Opens a document by name (a file dropped on the main window).
    std::function<void(const std::string &path)> openDocument;
    // The recent-file list, newest first (File > Recent File, 57616 upwards).
    std::function<std::vector<std::string>()> recentFiles;
    // Puts a document saved under a new name at the top of that list.
    std::function<void(const std::string &path)> addRecentFile;
    // The application name (caption of message boxes and the title).
    std::string appName;
    // The help file next to the program.
    std::string helpFile;
};

// 1 while the application's message-box routine shows a box.
int IsMessageBoxOpen();
void SetMessageBoxOpen(int open);
