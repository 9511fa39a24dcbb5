#pragma once
// The configuration's print, its preview, the command line's direct print and Print Setup live in
// a library of their own (qzv_appprint, on the print engine and Qt Print Support). The first window
// needs none of them, so the program opens it on the first print; the document's Print command
// gets a forwarding entry until then.

#include <string>

class CQZVKonfDoc;
class QWidget;

struct AppPrintLayer
{
    void (*printSetup)(QWidget *owner);
    void (*printPreview)(CQZVKonfDoc &doc, QWidget *owner);
    // Print without a dialog, to the printer named (all empty: the default one); false when
    // nothing was printed.
    bool (*printDirect)(CQZVKonfDoc &doc, const std::string &printer, const std::string &driver,
                        const std::string &port);
};

// Puts the forwarding entry into the document's Print hook (the application's start). A layer
// opened before installs its own again on its next use.
void InstallPrintEntries();

// The layer, opened and its hooks installed by the first call. Null when it cannot be opened (the
// user was told why, once).
const AppPrintLayer *GetAppPrintLayer();

// Another file to open the layer from (tests); empty: the one beside this library. Forgets a
// failure to open it.
void SetAppPrintLayerFile(const std::string &path);
