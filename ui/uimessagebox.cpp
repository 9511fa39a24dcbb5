#include "ui/uimessagebox.h"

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
    const QMessageBox::Icon icon = (type & 0xF0) == MB_ICONEXCLAMATION ? QMessageBox::Warning
                                                                       : QMessageBox::Information;
    QMessageBox box(icon, QApplication::applicationName(), plat::fromAnsi(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
    return 1; // IDOK
}
