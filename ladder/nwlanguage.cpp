#include "ladder/nwlanguage.h"

#include "ladder/laddercanvas.h"
#include "ladder/network.h"

#include <algorithm>

namespace ladder {

NWLanguage::NWLanguage()
    : m_list(std::make_unique<NetworkListWindow>())
{
}

NWLanguage::~NWLanguage()
{
    m_list->DestroyNetworks();
}

int NWLanguage::PaintRange(LadderCanvas &canvas, const LRect &clip, int startY)
{
    // Page mode: networks that end inside the band are painted; one that would cross its bottom
    // only when it is the first on the page.
    int top = 0;
    int width = 0;
    int end = startY;
    bool first = true;
    for (int i = 0; i < m_list->GetCount(); ++i) {
        Network *network = m_list->GetNetwork(i);
        const int height = network->GetHeight();
        if (top + height <= startY) {
            top += height;
            continue;
        }
        if (top + height > startY + clip.Height() && !first)
            break;
        const int result = network->Paint(canvas, i, top - startY + clip.top, false, clip);
        width = std::max(width, result & 0xFFFF);
        top += height;
        end = top;
        first = false;
    }
    return (end << 16) | (width & 0xFFFF);
}

int NWLanguage::UpdateCalls(const SignatureChange &change)
{
    return m_list->UpdateCalls(change);
}

bool NWLanguage::FindText(const FindRequest &request)
{
    return m_list->FindText(request);
}

} // namespace ladder
