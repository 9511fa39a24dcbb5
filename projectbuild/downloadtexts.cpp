/*
 * Looks up the fixed texts of project download and update by number. DownloadText searches one
 * constant table and hands out a pointer to the stored literal, so there is nothing to free and
 * the text stays valid for the whole run. Several texts are printf patterns, and whoever formats
 * them must pass arguments that match the placeholders.
 */
#include "projectbuild/downloadchain.h"

#include <algorithm>
#include <iterator>

namespace {

struct Text
{
    UINT id;
    const char *text;
};

// The placeholders are part of each entry's contract: 5459 takes two integers (4 and 7 give
// "V4.07"), and 5505 takes an unsigned long where 5415 takes an unsigned. Changing one means
// changing the code that formats it. Some wordings exist twice because the line end differs: 5433
// ends with "\r\n", 5441 has the same words without it.
constexpr Text kTexts[] = {
    {5400, "\r\nJQX Project Download\r\n\r\n"},
    {5401, "Controller currently contains another project (%s).\nThe remote and current project names differ.\n"
           "Should the current project be downloaded anyway?"},
    {5406, "ERROR: The project is not recent or incomplete.  A new Project Build is required.\r\n"},
    {5411, "WARNING: No new Project Make performed. Using old project run-time file and settings.\r\n"},
    {5415, "\r\nmaximum download Size: %u Bytes (including all drivers etc.)\r\n"},
    {5422, "ERROR: Cannot access controller.\r\n"},
    {5424, "\r\nDownload complete\r\n"},
    {5425, "\r\nDownload failed with error %u.\r\n"},
    {5426, "\r\nDownload manually terminated\r\n"},
    {5427, "\r\nINFO: File %s on the remote controller is older than the locally stored file.\r\n"},
    {5428, "\r\nERROR: File %s on the remote controller is missing.\r\n"},
    {5429, "Checking remote controller\r\n"},
    {5430, "Unloading remote project\r\n"},
    {5431, "Checking controller drives\r\n"},
    {5432, "Checking "},
    {5433, "Reload project\r\n"},
    {5434, "Autostart\r\n"},
    {5435, "Reboot controller\r\n"},
    {5440, "Delete remote file %s.\r\n"},
    {5441, "Reload project"},
    {5442, "Autostart"},
    {5443, "Reboot"},
    {5444, "WARNING: Controller currently contains another project (%s). The remote and current project names "
           "differ.\r\n"},
    {5446, "INFO: File %s on the controller is different in size than the locally stored file.\r\n"},
    {5447, "WARNING: The project you are downloading has no TCP/IP driver configured.\r\n"},
    {5448, "The project you are downloading has no TCP/IP driver configured.\nAfter downloading you will not be able "
           "to access the controller via Ethernet."},
    {5449, "Stopping remote project\r\n"},
    {5450, "Could not start download (failed to create thread)\r\n"},
    {5451, "Current project run-time file is not recent\nand needs recompilation.\n\nShould a \"Make Project\" be "
           "performed?\n"},
    {5452, "Ok\r\n"},
    {5453, "Stopping IO Scan\r\n"},
    {5456, "Reset controller error\r\n\n"},
    {5457, "ERROR: Controller currently contains another project (%s). The remote and current project names "
           "differ.\r\n"},
    {5458, "Download webpages\r\n"},
    {5459, "ERROR: Controller (V%d.%02d) does not support LoadModule.\r\n"},
    {5505, "Total Size  %lu Bytes\r\n"},
    {6100, "\r\nUpdate failed with error %u.\r\n"},
    {6102, "The project is not recent or incomplete. A new Project Build is required.\r\n"},
    {6106, "Update"},
    {6115, "\r\nUpdate complete\r\n"},
    {6119, "\r\nUpdate Size: %u Bytes\r\n"},
    {6122, "Update project\r\n"},
    {6124, "A new (or first) download is required."},
    {6125, "\r\nJQX Project Update\r\n\r\n"},
    {6126, "\r\nUpdate manually terminated\r\n"},
};

} // namespace

// An unknown id gives an empty string and not a null pointer, so the result can be printed or
// formatted directly: 5452 gives "Ok\r\n", 5402 gives "".
const char *DownloadText(UINT id)
{
    // The search is linear and takes the first match, so the table need not be sorted, but a
    // second entry with the same id would never be found.
    const auto it = std::find_if(std::begin(kTexts), std::end(kTexts), [id](const Text &t) { return t.id == id; });
    return it == std::end(kTexts) ? "" : it->text;
}
