/*
 * Supplies the text of a message number and passes finished text on to the UI layer's message box.
 * LinkString does no formatting, so a caller fills in a placeholder such as %u before calling
 * LinkMessageBox.
 */
#include "link/linkmessagebox.h"

#include "platform/stringtable.h"
#include "ui/uimessagebox.h"

std::string LinkString(UINT id)
{
    std::string text = plat::LoadString(id);
    // An empty result counts as a missing entry, so the switch below takes over.
    if (!text.empty())
        return text;
    switch (id) {
    case IDS_LINK_INCOMPLETE_LIBRARY: return "Incomplete communication library\n  (Corvane.DLL).";
    case IDS_LINK_LIBRARY_BUSY: return "Corvane library is busy.";
    case IDS_LINK_INVALID_PARAMETER: return "Invalid parameter passed to Corvane library.";
    case IDS_LINK_CANNOT_OPEN_PORT: return "Corvane library could not open communication port.";
    case IDS_LINK_UNEXPECTED_ERROR: return "Corvane library: unexpected error %u.";
    case IDS_LINK_CANNOT_LOAD_LIBRARY: return "Cannot load communication library\n  (Corvane.DLL).";
    default: return {};
    }
}

int LinkMessageBox(const std::string &text, UINT type, UINT helpId)
{
    // The application installs its routine in the UI layer's hook; one hook serves both.
    return UiMessageBox(text, type, helpId);
}
