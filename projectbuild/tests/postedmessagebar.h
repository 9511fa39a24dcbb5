#pragma once
// Messages bars for tests: one that keeps what is written to it, and one with a window for the
// texts that worker threads post.

#include "appservices/msgwnd.h"
#include "appservices/registeredmessages.h"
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

// A messages bar without a window: it keeps what is written to it and whether it was shown.
class CapturingMessageBar : public CMessageBar
{
public:
    HWND window() const override { return nullptr; }
    void clearText() override { text.clear(); }
    void appendText(const std::string &added, bool) override { text += added; }
    void showBar() override { shown = true; }
    std::string text;
    bool shown = false;
};
