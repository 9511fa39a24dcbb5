/*
 * Turns preference texts and numbers into flags, margins and font records, with defaults for
 * missing values. Nothing is kept between calls, so a changed setting counts at the next read.
 * Only the online display options let a loaded project's values, reached through
 * GetCiProjectSetting, replace the user's. Font settings and system fonts end in the same LogFont
 * form, where mulDiv turns points into a negative pixel height and height 0 means no font.
 */
#include "appservices/appsettings.h"

#include "appservices/cisettings.h"
#include "platform/codepage.h"
#include "platform/userprofile.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

plat::UserProfile &profile()
{
    return plat::UserProfile::instance();
}

int screenDpiY()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
}

// MulDiv: a * b / c rounded half away from zero.
int mulDiv(int a, int b, int c)
{
    // The product is taken in 64 bits so that it cannot overflow. 10 points at 96 dpi give 960 +
    // 36 = 996, and divided by 72 that is 13. c must be positive.
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

void fromQFont(const QFont &font, LogFont *out)
{
    *out = LogFont{};
    // pointSize() is -1 for a font sized in pixels; 9 points are used then.
    out->height = -mulDiv(font.pointSize() > 0 ? font.pointSize() : 9, screenDpiY(), 72);
    out->weight = font.bold() ? 700 : 400;
    out->italic = font.italic() ? 1 : 0;
    out->charSet = 1;
    // Copies at most 31 bytes into the cleared record, so the name keeps its ending null.
    std::strncpy(out->faceName, plat::toAnsi(font.family()).c_str(), sizeof out->faceName - 1);
}

} // namespace

int GetOnlineDisplayOptions(int *strings, int *ffb, int *bits32, int *bits64, int *floats, bool projectHasStrings,
                            bool projectHasFieldbus)
{
    *ffb = profile().getInt("PREFERENCES", "ONLINE_FFB", 0) != 0;
    *strings = profile().getInt("PREFERENCES", "ONLINE_STRINGS", 1) != 0;
    *bits32 = profile().getInt("PREFERENCES", "ONLINE_32", 0) != 0;
    *bits64 = profile().getInt("PREFERENCES", "ONLINE_64", 0) != 0;
    *floats = profile().getInt("PREFERENCES", "ONLINE_FLOAT", 0) != 0;
    std::string value;
    // With a null value this only tests whether a project is loaded.
    if (!GetCiProjectSetting("ONLINE_FFB", nullptr))
        return 0;
    *strings = projectHasStrings ? 1 : 0;
    *ffb = projectHasFieldbus ? 1 : 0;
    struct Key
    {
        const char *name;
        int *flag;
    } keys[] = {{"ONLINE_FFB", ffb}, {"ONLINE_STRINGS", strings}, {"ONLINE_32", bits32}, {"ONLINE_64", bits64},
                {"ONLINE_FLOAT", floats}};
    // By now strings and ffb follow the project's drivers and the other three hold the user's
    // values; an absent or empty key leaves them so. Anything but exactly "0" switches a flag on,
    // even "00".
    for (const Key &k : keys) {
        if (GetCiProjectSetting(k.name, &value) && !value.empty())
            *k.flag = value == "0" ? 0 : 1;
    }
    return 1;
}

int GetEmbedHtmlImages()
{
    return profile().getInt("PREFERENCES", "EMBED_HTML_IMAGES", 1);
}

int GetAutoAllocList()
{
    return profile().getInt("PREFERENCES", "AUTO_ALLOC_LIST", 1);
}

int GetAutoHwComment()
{
    return profile().getInt("PREFERENCES", "AUTO_HW_COMMENT", 0);
}

void SetPackedProject(const std::string &path)
{
    profile().writeString("PREFERENCES", "PACKED_PROJECT", path.c_str());
}

void GetPackerDir(std::string *out)
{
    *out = profile().getString("PREFERENCES", "PACKER_DIR");
}

void GetPrintMargins(QRect *out)
{
    const std::string text = profile().getString("PREFERENCES", "PRINT_MARGINS");
    int left = 0, right = 0, top = 0, bottom = 0;
    char tail = 0;
    // The %c catches text after the fourth number: "20,8,10,12x" gives five fields and so the
    // defaults. "20,8,10,12" gives four and is stored as (20, 10, 8, 12), whose width() would be
    // -11, so only the single edges have a meaning.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &left, &right, &top, &bottom, &tail) != 4) {
        left = 20;
        right = 8;
        top = 8;
        bottom = 8;
    }
    // Kept as the four numbers (left, top, right, bottom), not as a geometric rectangle.
    out->setCoords(left, top, right, bottom);
}

int GetFontSetting(const char *section, const char *key, LogFont *out, int dpiY)
{
    const std::string text = profile().getString(section, key);
    // Only the height is written here and the other fields keep the caller's values, while a text
    // that cannot be read clears the whole record.
    if (text.empty()) {
        out->height = 0;
        return 0;
    }
    *out = LogFont{};
    char face[64] = {};
    int points = 0, weight = 0, italic = 0, charSet = 1;
    // A face name with other characters than these, or longer than 31, stops the scan before the
    // first comma, and the call returns 0. "Courier New,10,400,0" gives four fields and, at 96
    // dpi, a height of -13.
    const int fields = std::sscanf(text.c_str(), "%31[A-Za-z0-9 ],%d,%d,%d,%d", face, &points, &weight, &italic, &charSet);
    if (fields < 4)
        return 0;
    if (fields < 5)
        charSet = 1;
    out->height = -mulDiv(points, dpiY > 0 ? dpiY : screenDpiY(), 72);
    out->weight = weight;
    out->italic = static_cast<std::uint8_t>(italic);
    out->charSet = static_cast<std::uint8_t>(charSet);
    std::snprintf(out->faceName, sizeof out->faceName, "%s", face); // cut to the field, always ended
    return 1;
}

int GetStlFont(LogFont *out)
{
    return GetFontSetting("PREFERENCES", "STL_FONT", out);
}

int GetQZVFont(LogFont *out)
{
    return GetFontSetting("PREFERENCES", "QZV_FONT", out);
}

void GetQZVFontOrDefault(LogFont *out)
{
    GetQZVFont(out);
    // Tests the height and not the result, so a setting of 0 points gets the default font too.
    if (out->height == 0)
        GetDefaultGuiFont(out);
}

void GetDefaultGuiFont(LogFont *out)
{
    fromQFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont), out);
}

void GetSystemFixedFont(LogFont *out)
{
    fromQFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), out);
}
