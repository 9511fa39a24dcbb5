#pragma once
// Test support for the worker threads that report to the messages window.

#include "app/core/msgwnd.h"
#include "app/core/registeredmessages.h"
#include "platform/atoms.h"
#include "platform/messages.h"

#include <string>

// A messages bar with a window, so that the texts the worker thread posts arrive.
class PostedMessageBar : public CMessageBar
{
public:
    PostedMessageBar()
        : m_target([this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
              if (message == RegisterJQX4MessageWindowMsg()) {
                  std::string added;
                  plat::GlobalGetAtomName(ATOM(wParam), added);
                  plat::GlobalDeleteAtom(ATOM(wParam));
                  text += added;
              }
              return 0;
          })
    {}
    HWND window() const override { return m_target.handle(); }
    void clearText() override { text.clear(); }
    void appendText(const std::string &added, bool) override { text += added; }
    void showBar() override {}
    std::string text;

private:
    plat::MessageTarget m_target;
};
