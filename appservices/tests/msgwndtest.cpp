// Messages-window output: nothing without a bar; with one, direct text and posted atoms.

#include "appservices/msgwnd.h"

#include "appservices/registeredmessages.h"
#include "platform/atoms.h"
#include "platform/messages.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A messages bar with a real message target that reads and deletes the atoms it receives.
class TestBar : public CMessageBar
{
public:
    // The handler uses posted and values through this. They are declared before m_target, so they
    // exist before it is created and outlive it on destruction.
    TestBar()
        : m_target(std::make_unique<plat::MessageTarget>([this](UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == RegisterJQX4MessageWindowMsg()) {
                std::string text;
                plat::GlobalGetAtomName(static_cast<ATOM>(wParam), text);
                // The receiver owns the atom once the message arrives and must delete it after
                // reading the name, or the global table would fill up.
                plat::GlobalDeleteAtom(static_cast<ATOM>(wParam));
                posted.push_back(text);
                values.push_back(lParam);
            }
            return 0;
        }))
    {
    }
    HWND window() const override { return m_target ? m_target->handle() : nullptr; }
    void clearText() override { text.clear(); }
    void appendText(const std::string &t, bool) override { text += t; }
    void showBar() override { ++shown; }
    void destroyWindow() { m_target.reset(); }

    std::string text;
    int shown = 0;
    std::vector<std::string> posted;
    std::vector<LPARAM> values;

private:
    std::unique_ptr<plat::MessageTarget> m_target;
};

TEST(MsgWnd, WithoutBarEveryFunctionDoesNothing)
{
    // Relies on no other test leaving a bar set.
    ASSERT_EQ(GetMessageBar(), nullptr);
    const auto atoms = plat::GlobalAtomCount();
    EXPECT_EQ(MsgWndPrintf("x %d", 1), 0);
    EXPECT_EQ(MsgWndPrintfEx(1, "x"), 0);
    EXPECT_EQ(MsgWndPost("text %s", "y"), 0);
    EXPECT_EQ(MsgWndPostEx(1, "text"), 0);
    MsgWndClear();
    // An unchanged count shows that the post functions give up before creating an atom that nobody
    // would delete.
    EXPECT_EQ(plat::GlobalAtomCount(), atoms);
}

TEST(MsgWnd, WithBarPostsAtomsCutTo254Characters)
{
    TestBar bar;
    SetMessageBar(&bar);
    struct Case
    {
        // Global atom names hold at most 255 characters. Texts of 255 and 300 are cut to 254, and
        // the return value is the cut length.
        std::size_t length;
        int expected;
    } cases[] = {{254, 254}, {255, 254}, {300, 254}, {10, 10}};
    for (const Case &c : cases) {
        const std::string text(c.length, 'm');
        EXPECT_EQ(MsgWndPostEx(7, "%s", text.c_str()), c.expected);
    }
    // An empty text posts nothing, which is why four messages and not five arrive below.
    EXPECT_EQ(MsgWndPost("%s", ""), 0);
    // Posted messages are delivered by the event loop; until it runs, the bar has received
    // nothing.
    QCoreApplication::processEvents();
    ASSERT_EQ(bar.posted.size(), 4u);
    EXPECT_EQ(bar.posted[0].size(), 254u);
    EXPECT_EQ(bar.posted[2].size(), 254u);
    EXPECT_EQ(bar.values[0], 7);

    EXPECT_EQ(MsgWndPrintf("%s", ""), 0);
    // A count of 1 also shows that the posts before did not bring up the bar.
    EXPECT_EQ(bar.shown, 1); // shown even for an empty text
    EXPECT_EQ(MsgWndPrintf("line %d\n", 3), 7);
    EXPECT_EQ(bar.text, "line 3\n");
    MsgWndClear();
    EXPECT_EQ(bar.text, "");

    // A bar whose window is gone: the atom is deleted again, the length still returned.
    bar.destroyWindow();
    // Taken after the window is gone, so the comparison below covers just the one failed post.
    const auto atoms = plat::GlobalAtomCount();
    EXPECT_EQ(MsgWndPost("late"), 4);
    EXPECT_EQ(plat::GlobalAtomCount(), atoms);
    // The bar is a local object, so the global pointer must be cleared before it goes out of
    // scope.
    SetMessageBar(nullptr);
}

} // namespace
