/*
 * Passes a message to the installed handler and returns its answer, or runs a modal Qt box when
 * the slot is empty. Both public functions share that slot, so a caller can swap in a handler and
 * later put back the one it was given.
 */
#include "ui/uimessagebox.h"

#include "appservices/appframehooks.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QMessageBox>

namespace {
UiMessageBoxHandler &handlerSlot()
{
    static UiMessageBoxHandler handler;
    return handler;
}
} // namespace

UiMessageBoxHandler SetUiMessageBoxHandler(UiMessageBoxHandler handler)
{
    UiMessageBoxHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

int UiMessageBox(const std::string &text, UINT type, UINT helpId)
{
    if (handlerSlot())
        return handlerSlot()(text, type, helpId);
    // The mask isolates the icon bits: 0x30 gives the warning icon, other values the information
    // icon.
    const QMessageBox::Icon icon = (type & 0xF0) == MB_ICONEXCLAMATION ? QMessageBox::Warning
                                                                       : QMessageBox::Information;
    const std::string &caption = CAppFrameHooks::instance().appName;
    QMessageBox box(icon, caption.empty() ? QApplication::applicationName() : plat::fromAnsi(caption),
                    plat::fromAnsi(text), QMessageBox::Ok, QApplication::activeWindow());
    // The editor frame does not reconnect while a box is open.
    const int wasOpen = IsMessageBoxOpen();
    SetMessageBoxOpen(1);
    box.exec();
    // Restores the saved value instead of 0, so closing a nested box leaves the flag set for the
    // outer one.
    SetMessageBoxOpen(wasOpen);
    return 1; // IDOK
}
