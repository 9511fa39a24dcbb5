#pragma once
// An ordered list of element pointers. The list owns its array, not automatically the elements:
// RemoveAll(true) destroys them, Remove takes one out alive. The address of a slot stays valid
// until the list changes, which is what hit testing hands to the editor to replace an element.

#include <algorithm>
#include <vector>

namespace ladder {

template <class T>
class PtrList
{
public:
    PtrList() = default;
    PtrList(const PtrList &) = delete;
    PtrList &operator=(const PtrList &) = delete;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    T *GetAt(int index) const
    {
        return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)] : nullptr;
    }
    T **GetSlot(int index)
    {
        return index >= 0 && index < GetCount() ? &m_items[static_cast<size_t>(index)] : nullptr;
    }
    int GetCapacity() const { return static_cast<int>(m_items.capacity()); }

    // The index is clamped to 0..count. The array grows to 2 slots, then by half.
    void InsertAt(int index, T *element)
    {
        index = std::clamp(index, 0, GetCount());
        if (m_items.size() == m_items.capacity()) {
            const size_t cap = m_items.capacity();
            m_items.reserve(cap == 0 ? 2 : cap + std::max<size_t>(1, cap / 2));
        }
        m_items.insert(m_items.begin() + index, element);
    }
    void Append(T *element) { InsertAt(GetCount(), element); }
    // Takes the element out without destroying it.
    T *Remove(int index)
    {
        if (index < 0 || index >= GetCount())
            return nullptr;
        T *element = m_items[static_cast<size_t>(index)];
        m_items.erase(m_items.begin() + index);
        return element;
    }
    void RemoveAndDelete(int index) { delete Remove(index); }
    void RemoveAll(bool destroyElements)
    {
        if (destroyElements)
            for (T *element : m_items)
                delete element;
        m_items.clear();
        m_items.shrink_to_fit();
    }
    // Replaces the slot's element without destroying the old one.
    void SetAt(int index, T *element)
    {
        if (index >= 0 && index < GetCount())
            m_items[static_cast<size_t>(index)] = element;
    }
    int IndexOf(const T *element) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == element)
                return static_cast<int>(i);
        return -1;
    }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<T *> m_items;
};

} // namespace ladder
