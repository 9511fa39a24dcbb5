/*
 * Turns a drive text into a prefix ending in a backslash and puts it before a file name; an empty
 * drive leaves the bare name.
 */
#include "projectbuild/controllerdrive.h"

std::string NormalizeControllerDrive(std::string_view drive)
{
    std::string text(drive);
    if (text.empty())
        return text;
    if (text.size() == 1)
        return text + ":\\";
    if (text.back() != '\\')
        text += '\\';
    return text;
}

std::string ControllerFilePath(std::string_view drive, std::string_view fileName)
{
    return NormalizeControllerDrive(drive) + std::string(fileName);
}
