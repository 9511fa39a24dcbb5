#pragma once
// The other user settings of section PREFERENCES that the application object hands out: online
// display options, report and build options, print margins and the font-setting texts.

#include <QRect>
#include <cstdint>
#include <string>

// A logical font as the font-setting texts describe it (all other fields of the record are 0).
struct LogFont
{
    int height = 0; // negative: character height in pixels
    int weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t charSet = 0;
    char faceName[32] = {};
};

// Returns 1 when a project is loaded (its values then apply); the flags are 0 or 1.
// projectHasStrings / projectHasFieldbus: the loaded project's drivers.
int GetOnlineDisplayOptions(int *strings, int *ffb, int *bits32, int *bits64, int *floats, bool projectHasStrings = false,
                            bool projectHasFieldbus = false);
int GetEmbedHtmlImages();
int GetAutoAllocList();
int GetAutoHwComment();
void SetPackedProject(const std::string &path);
void GetPackerDir(std::string *out);

// PRINT_MARGINS "left,right,top,bottom" into a rectangle (left, top, right, bottom); 20, 8, 8, 8
// unless exactly four numbers are given.
void GetPrintMargins(QRect *out);

// "face,points,weight,italic[,charset]"; 1 with the record filled, 0 with height 0. dpiY is the
// vertical resolution the height is measured in (0: the screen's).
int GetFontSetting(const char *section, const char *key, LogFont *out, int dpiY = 0);
int GetStlFont(LogFont *out);
int GetQZVFont(LogFont *out);
// QZV_FONT, or the default GUI font when it gives none.
void GetQZVFontOrDefault(LogFont *out);
void GetDefaultGuiFont(LogFont *out);
void GetSystemFixedFont(LogFont *out);
