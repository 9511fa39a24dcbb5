#pragma once
// One ladder program as a whole for the rest of the program: it owns the network list and offers
// painting and printing, module-signature changes and search.

#include "ladder/networklistwindow.h"

#include <memory>

namespace ladder {

class LadderCanvas;
struct FindRequest;
struct LRect;
struct SignatureChange;

class NWLanguage
{
public:
    NWLanguage();
    virtual ~NWLanguage();
    NWLanguage(const NWLanguage &) = delete;
    NWLanguage &operator=(const NWLanguage &) = delete;

    NetworkListWindow &GetNetworkList() { return *m_list; }
    // Paints in page mode from startY within the clip; end position (high 16 bits) and width.
    virtual int PaintRange(LadderCanvas &canvas, const LRect &clip, int startY);
    virtual int UpdateCalls(const SignatureChange &change);
    virtual bool FindText(const FindRequest &request);

private:
    std::unique_ptr<NetworkListWindow> m_list;
};

} // namespace ladder
