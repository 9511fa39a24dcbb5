#pragma once
// The application's upload command: fetches the project package the controller holds and makes a
// new project of it.

#include <functional>
#include <string>

class QWidget;

// askName: the new project's name, empty when the user cancelled; by default the project dialog
// captioned "Upload Project". programFolder: where the outside converters are looked for (default
// the program's folder). 1 when a project creation was attempted from a fetched package.
int OnUploadProject(QWidget *parent, const char *connection, std::function<std::string()> askName = {},
                    std::string programFolder = {});
