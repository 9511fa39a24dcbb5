/*
 * Keeps at most one entry for each edit control in a single list that lives as long as the
 * process. Registering and unregistering first drop entries whose QPointer has turned null because
 * the widget was destroyed. Lookup leaves such entries in place and skips them.
 */
#include "ladder/editor/editcontrolinfolist.h"

#include <algorithm>

namespace ladder {

EditControlInfoList &EditControlInfoList::Instance()
{
    static EditControlInfoList list;
    return list;
}

void EditControlInfoList::forgetDead()
{
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [](const EditControlInfo &info) { return info.control.isNull(); }),
                  m_items.end());
}

void EditControlInfoList::Register(QWidget *control, uint32_t fieldFlags, int value)
{
    forgetDead();
    if (!control)
        return;
    // Registering a control again overwrites its flags and value in place, so a later lookup can't
    // meet a stale duplicate.
    for (EditControlInfo &info : m_items) {
        if (info.control == control) {
            info.fieldFlags = fieldFlags;
            info.value = value;
            return;
        }
    }
    m_items.push_back({control, fieldFlags, value});
}

void EditControlInfoList::Unregister(QWidget *control)
{
    forgetDead();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [control](const EditControlInfo &info) { return info.control == control; }),
                  m_items.end());
}

// The result points into the vector: use it before the next Register or Unregister, which may move
// or erase entries.
const EditControlInfo *EditControlInfoList::Find(const QWidget *control) const
{
    for (const EditControlInfo &info : m_items)
        if (!info.control.isNull() && info.control == control)
            return &info;
    return nullptr;
}

void RegisterEditControl(QWidget *control, uint32_t fieldFlags, int value)
{
    EditControlInfoList::Instance().Register(control, fieldFlags, value);
}

void UnregisterEditControl(QWidget *control)
{
    EditControlInfoList::Instance().Unregister(control);
}

} // namespace ladder
