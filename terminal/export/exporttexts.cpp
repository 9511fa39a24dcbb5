/*
 * Looks up the exports' fixed texts by number and offers a plain substring replacement for filling
 * in templates. ExportText searches one constant table that is built on first use and never
 * changed afterwards, so the pointers it returns stay valid for the whole run. Entries are of
 * three kinds: finished texts, printf-style formats whose conversions must match the arguments
 * their callers pass, and file filters in bar-separated Windows form that go through QtFileFilter
 * or RunExport before a Qt dialog sees them.
 */
#include "terminal/export/exporttexts.h"

#include <cstdarg>
#include <cstdio>
#include <map>

namespace {

// The table is a local static, so it also exists when another file asks for a text during its own
// static initialisation. The order of the entries is free because the map sorts them, but a number
// must appear only once: of two equal keys the map keeps one and drops the other silently.
const std::map<unsigned, const char *> &texts()
{
    static const std::map<unsigned, const char *> table = {
        {141, "QZV-VKW"},
        {146, "Systemstart"},
        {155, "Failsafe (00=Hold, 01=Reset, 10=Set)"},
        {156, "Failsafe (00=Hold, 01=Value)"},
        {157, "Failsafe Value"},
        {158, "Sub-module-code"},
        {160, "Export of file '%s' finished."},
        {161, "Export cancelled by the user."},
        {162, "Cannot process compact format (FORMAT COMPACT).\nPlease create in STEP 7 HW config a readable file.\nExport cancelled."},
        {163, "Current DP address does not match the selected system.\nCurrent address will be ignored."},
        {176, "Select a folder"},
        {177, "Overwrite the existing file '%s'?"},
        {202, "HTML Files (*.html;*.htm)|*.html;*.htm|All files (*.*)|*.*||"},
        {230, "Rockwell Configurationfiles (*.L5K)|*.L5K|All files (*.*)|*.*||"},
        {231, "Siemens Configurationfiles (*.cfg)|*.cfg|All files (*.*)|*.*||"},
        {232, "QZV GSD Files (QZV_*.GS?)|QZV_*.GS?|All files (*.*)|*.*||"},
        {234, "QZV GSDML Files (GSDML-V*-Valtaro-QZV-*.xml)|GSDML-V*-Valtaro-QZV-*.xml|All files (*.*)|*.*||"},
        {235, "Should the terminal be configured for 'Fast Startup (FSU)'?\n\nPlease consider that this leads to "
              "limitations on commissioning and configuration. Further information could be found in the manual "
              "'Electronics Description - QZV Bus Node QZV-WX61/62/63'"},
        {236, "Module '%s' in slot %d not found in GSDML - replaced by placeholder!\n\n"},
        {237, "Please select GSDML file"},
        {238, "Please select GSD file"},
        {239, "No place to insert the terminal's modules found in file '%s'.\nThe file was not changed."},
        {233, "Powerlink device configuration (*.xdc)|*.xdc|All files (*.*)|*.*||"},
        {565, "Unable to open file '%s'!\n\nReason: %s"},
        {566, "QZV block not found in file '%s'!"},
        {4000, "System"},
        {4001, "Module"},
        {4010, "%s (I:%dx%d, O:%dx%d)"},
        {4011, "Code:%d/%d, I:%dx%d, O:%dx%d"},
        {4012, "O%d"},
        {4013, "I%d"},
        {4014, "Channel"},
        {4015, "Diagnosis"},
        {4027, "Failsafe"},
        {4029, "Outputs"},
        {4032, "Inputs"},
        {4034, "Idlemode"},
        {4035, "Parameter"},
        {4041, "No system parameters available."},
        {4051, "QZV System Settings"},
        {4055, "Comment"},
        {4060, "Code: %d ($%02X)\r\n"},
        {4061, "Inputs: %dx %d Bit\r\n"},
        {4062, "Outputs: %dx %d Bit\r\n"},
        {4063, "Inputs: none\r\n"},
        {4064, "Outputs: none\r\n"},
        {4065, "Serial: %X\r\n"},
        {4066, "Revision: %u\r\n"},
        {4068, "O%d-%d"},
        {4069, "I%d-%d"},
        {4070, "Time"},
        {4074, "Trace Parameters"},
        {4075, "No trace parameters available."},
        {4100, "Code: %d/%d ($%02X/$%02X)\r\n"},
        {4101, "Order code: %s\r\n"},
        {4102, "Order text: %s\r\n"},
        {4110, "Description: %s\r\n"},
        {4111, "PN: %s\r\n"},
        {4118, "Max. parameter count exceeded (400 bytes).\nExport aborted."},
        {4200, "I-Bytes"},
        {4201, "O-Bytes"},
        {4202, "Batch"},
        {4203, "P (SN)"},
        {4204, "JZ-Type"},
        {4220, "Trace-Memory"},
        {9209, "%d Days, %02d:%02d:%02d.%03d"},
        {61840, "Unable to load mail system support."},
        {61841, "Mail system DLL is invalid."},
        {61842, "Send Mail failed to send message."},
        {61843, "The page '%s' was written, but no browser could be started to show it.\n\nReason: %s"},
    };
    return table;
}

} // namespace

const char *ExportText(unsigned id)
{
    auto it = texts().find(id);
    // An unknown number gives an empty string and not null, so callers can build a std::string
    // from the result or use it as a format without a check.
    return it == texts().end() ? "" : it->second;
}

void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: "5%" with "%" turned into "%%" becomes "5%%" and the loop ends.
    // An empty from would match at every position and never finish.
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
}
