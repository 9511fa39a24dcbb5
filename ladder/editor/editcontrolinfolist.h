#pragma once
// The process-wide list of open in-place edit controls with the field flags of the field each one
// edits, so that other windows (find and replace, the command state) can tell what is being edited.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace ladder {

struct EditControlInfo
{
    QPointer<QWidget> control;
    uint32_t fieldFlags = 0;
    int value = -1;
};

class EditControlInfoList
{
public:
    static EditControlInfoList &Instance();

    // Forgets controls that are gone, then updates the control's entry or appends one.
    void Register(QWidget *control, uint32_t fieldFlags, int value = -1);
    // Forgets controls that are gone, then the control's entry.
    void Unregister(QWidget *control);
    // The entry of a control, or null.
    const EditControlInfo *Find(const QWidget *control) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }

private:
    void forgetDead();

    std::vector<EditControlInfo> m_items;
};

void RegisterEditControl(QWidget *control, uint32_t fieldFlags, int value = -1);
void UnregisterEditControl(QWidget *control);

} // namespace ladder
