#pragma once
// The base of everything that lives in one of the library's lists. Whoever holds the list decides
// whether taking an element out also destroys it.

namespace ladder {

class ListElement
{
public:
    ListElement() = default;
    virtual ~ListElement() = default;
    ListElement(const ListElement &) = delete;
    ListElement &operator=(const ListElement &) = delete;
};

} // namespace ladder
