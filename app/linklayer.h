#pragma once
// The application's pieces on the controller connection (Preferences with its Communication page,
// the start-up wizard, the version information with the serial adapter's drivers, the scan for the
// default serial port) live in a library of their own (qzv_applink). The first window needs none of
// them, so the program opens it on first use. While no connection library is loaded, nothing is
// connected: the connection's state is answered without opening anything.

#include <string>

class CJQXApp;
class QWidget;

struct AppLinkLayer
{
    void (*runPreferences)(CJQXApp &app);
    void (*runWizard)(CJQXApp &app);
    void (*showVersionInfo)(QWidget *owner);
    // The lowest serial port of the terminal's adapter (after a scan of the serial ports).
    int (*adapterPort)();
    // The connection's platform in use (1: serial line) and whether a connection is busy.
    int (*usedCommPlatform)();
    bool (*linkActive)();
};

// The layer, opened by the first call. Null when it cannot be opened (the user was told why, once).
const AppLinkLayer *GetAppLinkLayer();

// The layer when the connection library is in the process already (some layer opened it), else
// null without opening anything.
const AppLinkLayer *GetAppLinkLayerIfLinked();

// Another file to open the layer from (tests); empty: the one beside this library. Forgets a
// failure to open it.
void SetAppLinkLayerFile(const std::string &path);
