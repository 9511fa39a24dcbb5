#pragma once
// Shared set-up of the editor view tests: the program's string tables from the source tree and a
// small module catalogue written into a temporary folder.

#include <QTemporaryDir>
#include <string>

namespace viewsfixture {

// Loads every resources/strings/*.txt of the source tree into the program's table (once).
void LoadStrings();

// Writes <dir>/QZV/QZV_GB.INI with the given text (a [System] Text is needed for it to count)
// and chooses it as the catalogue. Returns the folder.
std::string UseCatalog(const QTemporaryDir &dir, const std::string &iniText);

// Writes a BMP file of w x h pixels in one colour.
void WriteBmp(const std::string &path, int w, int h, unsigned rgb);

} // namespace viewsfixture

namespace viewsfixture {
// The source tree's resources folder (holds the shipped catalogue QZV/ and strings/).
std::string ResourcesDir();
// Chooses the shipped catalogue; false when the source tree has none.
bool UseShippedCatalog();
} // namespace viewsfixture

namespace viewsfixture {
// Points the user profile at a file in dir for the scope's lifetime.
class ScopedProfile
{
public:
    explicit ScopedProfile(const QTemporaryDir &dir);
    ~ScopedProfile();
    ScopedProfile(const ScopedProfile &) = delete;
    ScopedProfile &operator=(const ScopedProfile &) = delete;

private:
    std::string m_previous;
};
} // namespace viewsfixture

class QWidget;
namespace viewsfixture {
// Saves a picture of the widget as <name> in $QZV_VIEWS_PNG_DIR when that is set (for looking).
void SavePng(QWidget *widget, const char *name);
} // namespace viewsfixture
