// The editor in its window: newly inserted elements opened for typing, scrolling to a field, the
// scroller, repainting of the selection, monitored values of the visible networks, the commit of
// an edit (element first, then numbers and symbols) and the registry of open edit controls.
#include "ladder/editor/editcontrolinfolist.h"
#include "ladder/editor/laddereditorwidget.h"

#include "ladder/ladderhost.h"
#include "ladder/langtype.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/memserdev.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/operandexpr.h"
#include "ladder/outputitem.h"
#include "ladder/paintparams.h"
#include "ladder/watchline.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// A window of 200 x 100 pixels that records what the editor asks of it.
class RecordingWindow : public LadderWindow
{
public:
    LRect ClientRect() const override { return {0, 0, 200, 100}; }
    int HorizontalPosition() const override { return hpos; }
    void SetHorizontalPosition(int x) override { hpos = x; }
    void SetVerticalScrollBar(int value) override { bar = value; }
    void ScrollContents(int dx, int dy) override { scrolled.push_back({dx, dy}); }
    void InvalidateRect(const LRect &rect, bool) override { invalid.push_back(rect); }
    void InvalidateAll() override { ++all; }

    int hpos = 0;
    int bar = -1;
    int all = 0;
    std::vector<LPoint> scrolled;
    std::vector<LRect> invalid;
};

class OnlineHost : public LadderHost
{
public:
    OnlineHost() { SetLadderHost(this); }
    ~OnlineHost() override { SetLadderHost(nullptr); }
    int IsDocumentOnline(intptr_t document) const override { return online && document == 7 ? 1 : 0; }
    int AllocateOperandInEdit(SymbolRequest &request) const override
    {
        requests.push_back(request);
        request.operand = rewrite.empty() ? request.operand : rewrite;
        return 1;
    }
    int AllocateOperandInEditStr(SymbolRequest &request) const override
    {
        boxRequests.push_back(request);
        return 1;
    }
    bool online = false;
    std::string rewrite;
    mutable std::vector<SymbolRequest> requests;
    mutable std::vector<SymbolRequest> boxRequests;
};

// An operand that tells what text it was handed and may refuse it.
class CheckingOperand : public OperandExpr
{
public:
    explicit CheckingOperand(const char *text) : OperandExpr(text) {}
    int ApplyFieldText(std::string_view text, EditInfo *, String *) override
    {
        seen.emplace_back(text);
        return answer;
    }
    std::vector<std::string> seen;
    int answer = 1;
};

class GridUnitGuard
{
public:
    GridUnitGuard(int unit, int charHeight)
        : m_unit(Paint().gridUnit)
        , m_char(Paint().charHeight)
    {
        Paint().gridUnit = unit;
        Paint().charHeight = charHeight;
    }
    ~GridUnitGuard()
    {
        Paint().gridUnit = m_unit;
        Paint().charHeight = m_char;
    }

private:
    int m_unit;
    int m_char;
};

// Networks of one contact each in front of their coil.
void fillRungs(NetworkListWindow &list, int count)
{
    for (int i = 0; i < count; ++i)
        list.AppendNetwork(new Network(new LDAssign(("A" + std::to_string(i) + ".0").c_str(),
                                                    new LDContact(("E" + std::to_string(i) + ".0").c_str()))));
}

LDAssign *rung(NetworkListWindow &list, int n)
{
    return static_cast<LDAssign *>(list.GetNetwork(n)->GetRoot());
}

} // namespace

// After an insert command the new element's field is open with its whole text selected.
TEST(EditorWindow, InsertCommandsOpenTheNewField)
{
    struct Case
    {
        int command;
        const char *text;
    };
    const Case cases[] = {
        {CmdInsertContact, "???"},
        {CmdInsertParallelContact, "???"},
        {CmdInsertCoil, "???"},
        {CmdJump, "<Label>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        NetworkListWindow list;
        fillRungs(list, 1);
        LadderEditorWidget widget(list);
        widget.resize(900, 400);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        widget.grab();
        LRect area;
        rung(list, 0)->GetFieldRect(0, area);
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier,
                          QPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2));
        ASSERT_EQ(widget.Editor().GetEditInfo().element, rung(list, 0));
        ASSERT_EQ(widget.RunCommand(c.command), 1);
        auto *edit = qobject_cast<QLineEdit *>(widget.OpenEdit());
        ASSERT_NE(edit, nullptr) << "no field open after the command";
        EXPECT_EQ(edit->text().toStdString(), c.text);
        EXPECT_EQ(edit->selectedText(), edit->text());
        EXPECT_TRUE(edit->isVisible());
        EXPECT_TRUE(widget.rect().contains(edit->geometry().center()));
        // The open field is the new element's: typing ends in it.
        edit->setText(QStringLiteral("E9.9"));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(widget.OpenEdit(), nullptr);
        MEMSERDEV text;
        list.GenerateProgramCode(text);
        EXPECT_NE(text.GetBytes().find("E9.9"), std::string::npos) << text.GetBytes();
    }
}

// A field at the bottom of a long program is scrolled into view before its edit opens.
TEST(EditorWindow, EditingAFieldAtTheBottomScrollsToIt)
{
    NetworkListWindow list;
    fillRungs(list, 40);
    LadderEditorWidget widget(list);
    widget.resize(600, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.grab();
    ASSERT_TRUE(widget.VerticalBar()->isVisible());
    EXPECT_EQ(widget.ScrollTop(), 0);
    int top = 0;
    int height = 0;
    list.GetNetworkTop(39, top, height);
    ASSERT_GT(top, 300);
    // The last coil's operand becomes the current field, as a search finds it: its network was
    // never painted.
    widget.Editor().SelectNetwork(40);
    widget.Editor().GetScroller().SetPosition(0, true);
    OutputItem *coilItem = rung(list, 39)->GetCoils().GetAt(0);
    EditInfo &info = widget.Editor().GetEditInfo();
    info = EditInfo{};
    info.network = list.GetNetwork(39);
    info.editorWords[0] = 39;
    info.editorWords[2] = top;
    rung(list, 39)->FillEditInfo(info, 1, &coilItem->GetName(), list.GetNetwork(39)->GetRootLink());
    ASSERT_TRUE(widget.BeginEdit());
    auto *edit = qobject_cast<QLineEdit *>(widget.OpenEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("A39.0"));
    EXPECT_GT(widget.ScrollTop(), 0);
    EXPECT_GT(widget.VerticalBar()->value(), 0);
    const LRect coil = coilItem->GetTextRect();
    const LRect client = widget.ClientRect();
    EXPECT_GE(edit->geometry().top(), 0);
    EXPECT_LE(edit->geometry().top() + coil.Height(), client.bottom);
    EXPECT_EQ(edit->geometry().top(), top + coil.top - widget.ScrollTop());
    const QString pictures = QString::fromLocal8Bit(qgetenv("LADDER_PICTURE_DIR"));
    if (!pictures.isEmpty())
        widget.grab().save(pictures + QStringLiteral("/scrolled-edit.png"));
    const QPoint shown = edit->geometry().topLeft() + QPoint(coil.Width() / 2, coil.Height() / 2);
    widget.EndEdit(true);
    // A click after scrolling hits what is shown there.
    widget.grab();
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, shown);
    EXPECT_EQ(widget.Editor().GetSelectedNetwork(), 39);
    EXPECT_EQ(widget.Editor().GetEditInfo().field, &coilItem->GetName());
    // Selecting the first network scrolls back to its number box (one pixel below its top).
    widget.Editor().SelectNetwork(1);
    EXPECT_LE(widget.ScrollTop(), 1);
}

TEST(EditorWindow, ScrollerClampsAndMovesTheBar)
{
    RecordingWindow window;
    Scroller scroller(&window);
    scroller.SetRange(0, 0);
    scroller.SetPosition(50, true);
    EXPECT_EQ(scroller.GetPosition(), 0);
    EXPECT_EQ(window.bar, -1) << "an empty range leaves the bar alone";
    scroller.SetRange(0, 400);
    scroller.SetPosition(100, true);
    EXPECT_EQ(window.bar, 256);
    scroller.SetPosition(900, true);
    EXPECT_EQ(scroller.GetPosition(), 400);
    EXPECT_EQ(window.bar, 1024);
    // A rectangle below the visible band scrolls down by the difference; one above scrolls up;
    // a visible one does not move anything.
    scroller.SetPosition(0, true);
    EXPECT_TRUE(scroller.EnsureVisible(150, {10, 5, 50, 20}));
    EXPECT_EQ(scroller.GetPosition(), 70);
    ASSERT_EQ(window.scrolled.size(), 1u);
    EXPECT_EQ(window.scrolled[0].y, -70);
    EXPECT_FALSE(scroller.EnsureVisible(150, {10, 5, 50, 20}));
    EXPECT_TRUE(scroller.EnsureVisible(20, {10, 5, 50, 20}));
    EXPECT_EQ(scroller.GetPosition(), 25);
    // Sideways too; a jump larger than the window repaints it all.
    EXPECT_TRUE(scroller.EnsureVisible(25, {500, 0, 520, 10}));
    EXPECT_EQ(window.hpos, 320);
    EXPECT_EQ(window.all, 1);
}

TEST(EditorWindow, NetworksScrollIntoViewAndRepaintTheirNumberBoxes)
{
    GridUnitGuard grid(10, 9);
    OnlineHost host;
    NetworkListWindow list;
    fillRungs(list, 6);
    list.SetProgram(7);
    RecordingWindow window;
    Scroller scroller(&window);
    const int height = list.GetNetwork(0)->GetHeight();
    scroller.SetRange(0, 6 * height);
    EXPECT_EQ(list.ScrollIntoView(&scroller, nullptr, 4), 4);
    EXPECT_EQ(scroller.GetPosition(), 4 * height + height + 1 - 100);
    EXPECT_EQ(list.ScrollIntoView(&scroller, nullptr, 6), 0) << "the row after the last only while monitored";
    EXPECT_EQ(list.ScrollIntoView(&scroller, nullptr, 9), 0);
    host.online = true;
    EXPECT_EQ(list.ScrollIntoView(&scroller, nullptr, 6), 6);
    // Number boxes of networks 2..3, shifted by the scroll top; while monitored the last row too.
    window.invalid.clear();
    list.InvalidateNetworks(window, 1, 2, 30);
    ASSERT_EQ(window.invalid.size(), 2u);
    EXPECT_EQ(window.invalid[0], (LRect{2, height + 10 - 30, Paint().numberColumnWidth - 2, 2 * height - 2 - 30}));
    window.invalid.clear();
    list.InvalidateNetworks(window, 5, 6, 0);
    EXPECT_EQ(window.invalid.size(), 2u);
    // The network's band and its connection point.
    LRect band;
    int top = -1;
    EXPECT_FALSE(list.GetNetworkTop(6, top, band));
    EXPECT_EQ(top, -1);
    ASSERT_TRUE(list.GetNetworkTop(2, top, band));
    EXPECT_EQ(top, 2 * height);
    EXPECT_EQ(band, (LRect{0, 0, 32767, height}));
    EditInfo located;
    ASSERT_TRUE(list.LocateEditField(located, 2, 0));
    EXPECT_EQ(located.editorWords[0], 2);
    EXPECT_EQ(located.editorWords[2], 2 * height);
    EXPECT_EQ(located.network, list.GetNetwork(2));
    EXPECT_EQ(located.element, list.GetNetwork(2)->GetRoot());
}

TEST(EditorWindow, SelectionRepaintsAndMonitoredValuesFollowTheView)
{
    GridUnitGuard grid(10, 9);
    OnlineHost host;
    NetworkListWindow list;
    fillRungs(list, 10);
    list.SetProgram(7);
    list.NumberElements();
    NetworkListEditor editor(list);
    RecordingWindow window;
    editor.SetWindow(&window);
    const int height = list.GetNetwork(0)->GetHeight();
    editor.GetScroller().SetRange(0, 10 * height - 100);
    WatchList watch;
    for (int i = 0; i < 40; ++i)
        watch.Add(new WatchLine(new BoolType(), nullptr, 0));
    editor.SetWatchList(&watch);
    editor.SelectNetwork(3);
    EXPECT_FALSE(window.invalid.empty());
    // Not monitored: the range stays.
    editor.GetScroller().SetPosition(3 * height, false);
    editor.RequestVisibleValues();
    EXPECT_EQ(watch.GetLast(), 0);
    host.online = true;
    editor.RequestVisibleValues();
    int first = 0;
    int last = 0;
    int unused = 0;
    list.GetNetwork(3)->GetRanges(first, unused, unused, unused);
    const int bottom = std::min(9, (3 * height + 100) / height);
    list.GetNetwork(bottom)->GetRanges(unused, last, unused, unused);
    EXPECT_EQ(watch.GetFirst(), first);
    EXPECT_EQ(watch.GetLast(), std::min(last + 1, 40));
    EXPECT_GT(watch.GetLast(), watch.GetFirst());
    // A selection without a field repaints the connection point of the first selected network,
    // which becomes the current edit position; selecting another network moves it there.
    window.invalid.clear();
    editor.GetEditInfo() = EditInfo{};
    editor.InvalidateSelection();
    EXPECT_GE(window.invalid.size(), 2u);
    EXPECT_EQ(editor.GetEditInfo().network, list.GetNetwork(2));
    EXPECT_EQ(editor.GetEditInfo().element, list.GetNetwork(2)->GetRoot());
    editor.SelectNetwork(5);
    EXPECT_EQ(editor.GetEditInfo().network, list.GetNetwork(4));
    EXPECT_EQ(editor.GetEditInfo().element, list.GetNetwork(4)->GetRoot());
    editor.SetWindow(nullptr);
}

TEST(EditorWindow, ReleasingAWatchLineTellsTheMonitoringWindow)
{
    struct Monitor : MonitoringWindow
    {
        int SendMessage(int message, WatchLine *line) override
        {
            messages.push_back(message);
            lines.push_back(line);
            return answer;
        }
        int answer = 0;
        std::vector<int> messages;
        std::vector<WatchLine *> lines;
    } monitor;
    LadderHost &host = Host();
    host.SetMonitoringWindow(&monitor);
    auto *line = new WatchLine(new BoolType(), nullptr, 0);
    EXPECT_EQ(ReleaseWatchLine(host, line), 0);
    EXPECT_EQ(host.GetMonitoringWindow(), &monitor);
    delete line; // tells the window too
    ASSERT_EQ(monitor.messages.size(), 2u);
    EXPECT_EQ(monitor.messages[1], 1230);
    monitor.answer = 1;
    WatchLine other(new BoolType(), nullptr, 0);
    EXPECT_EQ(ReleaseWatchLine(host, &other), 1);
    EXPECT_EQ(host.GetMonitoringWindow(), nullptr);
}

// The element checks the typed text first; numbers are reformatted after it accepted them.
TEST(EditorWindow, CommitHandsTheTypedTextToTheElementFirst)
{
    OnlineHost host;
    NetworkListWindow list;
    auto *operand = new CheckingOperand("MW1");
    list.AppendNetwork(new Network(operand));
    NetworkListEditor editor(list);
    auto edit = [&](CheckingOperand *element) {
        EditInfo &info = editor.GetEditInfo();
        info = EditInfo{};
        element->FillEditInfo(info, 0, &element->GetText(), list.GetNetwork(0)->GetRootLink());
    };
    struct Case
    {
        const char *typed;
        const char *stored;
    };
    for (const Case &c : {Case{"5", "@5"}, Case{"2.5s", "2.50s"}, Case{"2.5", "2.50s"}, Case{"$1F", "@$1F"}}) {
        edit(operand);
        ASSERT_TRUE(editor.CommitEdit(c.typed));
        EXPECT_EQ(operand->seen.back(), c.typed) << "the element sees the text as typed";
        EXPECT_EQ(operand->GetText().str(), c.stored);
    }
    operand->answer = 0;
    edit(operand);
    EXPECT_FALSE(editor.CommitEdit("7"));
    EXPECT_EQ(operand->GetText().str(), "@$1F") << "a refused text is not stored";
    // A typed name goes to the allocation list, cut at "[" and "."; the model may rewrite it.
    operand->answer = 1;
    host.rewrite = "Motor_1";
    edit(operand);
    ASSERT_TRUE(editor.CommitEdit("Motor.x[2]"));
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].name, "Motor");
    EXPECT_EQ(operand->GetText().str(), "Motor_1");
    // textOnly stores without asking the element; keepOpen leaves the edit open.
    host.rewrite.clear();
    edit(operand);
    const size_t asked = operand->seen.size();
    ASSERT_TRUE(editor.BeginEdit());
    editor.SetEditSelection(0, 100);
    editor.ReplaceEditSelection("E1.0");
    editor.EndEdit(false, true);
    EXPECT_EQ(operand->GetText().str(), "E1.0");
    EXPECT_EQ(operand->seen.size(), asked);
    EXPECT_TRUE(editor.IsEditOpen());
    editor.ReplaceEditSelection("E2.0");
    editor.EndEdit(true, false);
    EXPECT_EQ(operand->GetText().str(), "E2.0");
    EXPECT_EQ(operand->seen.size(), asked + 1);
    EXPECT_TRUE(editor.IsEditOpen());
    EXPECT_FALSE(editor.IsEditModified());
    // keepOpen stops once the text is stored: a typed number is not reformatted yet.
    editor.SetEditSelection(0, 100);
    editor.ReplaceEditSelection("5");
    editor.EndEdit(true, false);
    EXPECT_EQ(operand->GetText().str(), "5");
    EXPECT_EQ(operand->seen.size(), asked + 2);
    EXPECT_TRUE(editor.IsEditOpen());
    editor.EndEdit();
    EXPECT_FALSE(editor.IsEditOpen());
}

TEST(EditorWindow, OpenEditControlsAreRegistered)
{
    NetworkListWindow list;
    fillRungs(list, 1);
    LadderEditorWidget widget(list);
    widget.resize(700, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.grab();
    ASSERT_TRUE(widget.Editor().HitTest(60, 3));
    const int before = EditControlInfoList::Instance().GetCount();
    ASSERT_TRUE(widget.BeginEdit());
    const EditControlInfo *info = EditControlInfoList::Instance().Find(widget.OpenEdit());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->fieldFlags, widget.Editor().GetEditInfo().fieldFlags);
    EXPECT_EQ(info->value, -1);
    EXPECT_EQ(EditControlInfoList::Instance().GetCount(), before + 1);
    widget.EndEdit(true);
    EXPECT_EQ(EditControlInfoList::Instance().GetCount(), before);
    // A control that is gone is forgotten at the next registration.
    auto *gone = new QLineEdit;
    RegisterEditControl(gone, 5, 3);
    EXPECT_EQ(EditControlInfoList::Instance().GetCount(), before + 1);
    RegisterEditControl(gone, 6, 3);
    EXPECT_EQ(EditControlInfoList::Instance().Find(gone)->fieldFlags, 6u);
    delete gone;
    QLineEdit alive;
    RegisterEditControl(&alive, 1);
    EXPECT_EQ(EditControlInfoList::Instance().GetCount(), before + 1);
    UnregisterEditControl(&alive);
    EXPECT_EQ(EditControlInfoList::Instance().GetCount(), before);
}

// A monitored program: its operands get entries, the editor asks for the values of the visible
// networks, and the contacts show them: a closed contact filled in the flow colour, an open one
// white, one without a value grey.
TEST(EditorWindow, MonitoredContactsShowTheirValues)
{
    OnlineHost host;
    NetworkListWindow list;
    auto *series = new LDAnd();
    for (const char *name : {"E0.0", "E0.1", "E0.2"})
        series->Append(new LDContact(name));
    list.AppendNetwork(new Network(new LDAssign("A1.0", series)));
    list.SetProgram(7);
    WatchList watch;
    list.CreateWatchLines(watch);
    list.NumberElements();
    ASSERT_EQ(watch.GetCount(), 4) << "the coil and three contacts";
    LadderEditorWidget widget(list);
    widget.resize(900, 300);
    widget.Editor().SetWatchList(&watch);
    widget.Editor().RequestVisibleValues();
    EXPECT_EQ(watch.GetLast(), 0) << "nothing asked while offline";
    host.online = true;
    widget.Editor().RequestVisibleValues();
    EXPECT_EQ(watch.GetFirst(), 0);
    EXPECT_GT(watch.GetLast(), 0);
    watch.GetAt(1)->SetValue({1}, true);
    watch.GetAt(2)->SetValue({0}, true);
    const LColour saved = Paint().flowColour;
    Paint().flowColour = 0x00C000;
    const QImage image = widget.grab().toImage();
    Paint().flowColour = saved;
    Paint().monitoringActive = false;
    auto inside = [&](int member) {
        LRect r;
        static_cast<LDAnd *>(static_cast<LDAssign *>(list.GetNetwork(0)->GetRoot())->GetInput())->GetAt(member)->GetBounds(r);
        return image.pixelColor((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    EXPECT_EQ(inside(0), QColor(0, 0xC0, 0));
    EXPECT_EQ(inside(1), QColor(Qt::white));
    EXPECT_EQ(inside(2), QColor(0x7F, 0x7F, 0x7F));
    widget.Editor().SetWatchList(nullptr);
}
