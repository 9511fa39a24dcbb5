#pragma once
// One ladder program as a whole for the rest of the program: it owns the network list and offers
// painting and printing, module-signature changes, search and the editor's cursor.

#include "ladder/laddercanvas.h"
#include "ladder/networklistwindow.h"

#include <cstdint>
#include <memory>

class QCursor;

namespace ladder {

struct FindRequest;
struct SignatureChange;

// What the printing of one page hands the language object.
struct PrintPageRecord
{
    int32_t deviceUnits = 1;  // the page's x scale: deviceUnits / screenUnits
    int32_t reserved1 = 0;
    int32_t screenUnits = 1;
    int32_t reserved3 = 0;
    int32_t originY = 0;      // the page's top on the device
    int32_t originX = 0;      // the page's left on the device
    int32_t scrollX = 0;      // the program's horizontal offset, in screen units
    int32_t scrollTop = 0;    // document position of the page's top
    LRect clip;               // the page band, relative to scrollTop
    int32_t width = 0;        // out: the widest network printed
    int32_t height = 0;       // out: the document position after the last network printed
};

class NWLanguage
{
public:
    NWLanguage();
    virtual ~NWLanguage();
    NWLanguage(const NWLanguage &) = delete;
    NWLanguage &operator=(const NWLanguage &) = delete;

    NetworkListWindow &GetNetworkList() { return *m_list; }
    // Paints in page mode from startY within the clip; end position (high 16 bits) and width.
    virtual int PaintRange(LadderCanvas &canvas, const LRect &clip, intptr_t ignored, int startY);
    // Prints one page at zoom 100 (see PrintPageRecord); the grid unit follows the list's zoom
    // again afterwards. The end position (high 16 bits) and width.
    virtual int PrintPage(LadderCanvas &canvas, PrintPageRecord &page, intptr_t ignored, int startY);
    // Slots of the language-object interface that a ladder program does not use.
    virtual void Unused2(intptr_t, intptr_t) {}
    virtual int Unused5(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 1; }
    virtual int Unused4(intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
    virtual int UpdateCalls(const SignatureChange &change);
    virtual void Unused3(intptr_t, intptr_t, intptr_t) {}
    // The editor's cursor "LDCURSOR": a contact symbol with the hot spot at its left end. Needs a
    // running GUI application.
    virtual QCursor GetCursor() const;
    virtual bool FindText(const FindRequest &request);

private:
    std::unique_ptr<NetworkListWindow> m_list;
};

} // namespace ladder
