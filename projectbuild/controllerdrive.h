#pragma once

#include <string>
#include <string_view>

// Paths on the controller are a drive text from the project settings ("C", "C:", "C:\",
// "\FLASH\") followed by a file name. Build and download must join them the same way, or update
// mode compares the run file against the wrong controller path.

// "C" -> "C:\"; a longer text gets a trailing backslash when it has none; empty stays empty.
std::string NormalizeControllerDrive(std::string_view drive);

// The normalised drive followed by the file name ("C" + "PROJECT.RUN" -> "C:\PROJECT.RUN").
std::string ControllerFilePath(std::string_view drive, std::string_view fileName);
