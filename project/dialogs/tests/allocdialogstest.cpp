// The allocation entry and operand dialogs over a project's allocation list.
#include "project/alloclist.h"
#include "project/dialogs/allocentrydlg.h"
#include "project/dialogs/allocoperanddlg.h"
#include "project/dialogs/globalfinddlg.h"
#include "project/dialogs/recordlist.h"
#include "project/dialogs/tests/dialogtestsupport.h"
#include "project/jqxproject.h"
#include "project/operand.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace dlgtest;

namespace {

// Opens a project with three allocation entries for each test and records symbol renames as
// "from>to". The tests rely on the order of the entries: MW10 has index 0 and A0.1, the one
// without a symbol, index 2.
class AllocDialogsTest : public ProjectFolderTest
{
protected:
    void SetUp() override
    {
        ProjectFolderTest::SetUp();
        MnemonicSet = 1;
        MakeProject("PLANT", "[PROJECT]\r\nTARGET=YKV2\r\n");
        ASSERT_TRUE(GetProject()->Open("PLANT"));
        m_list = GetProject()->GetAllocList();
        ASSERT_NE(m_list, nullptr);
        add("MW10", "LEVEL", "tank level");
        add("E1.5", "START", "start button");
        add("A0.1", "", "lamp");
        SetAllocSymbolRenameHandler([this](const std::string &from, const std::string &to) {
            m_renames.push_back(from + ">" + to);
        });
    }
    void TearDown() override
    {
        // The handler holds the fixture's this pointer, so it must go before the fixture does; a
        // later rename would otherwise call into a destroyed object.
        SetAllocSymbolRenameHandler({});
        ProjectFolderTest::TearDown();
    }
    // Parses the operand fields before the entry joins the list. A failed parse marks the test as
    // failed but does not stop it, and the entry is added all the same.
    AllocEntry *add(const char *operand, const char *symbol, const char *comment)
    {
        auto *entry = new AllocEntry;
        entry->SetOperand(operand);
        entry->SetSymbol(symbol);
        entry->SetComment(comment);
        EXPECT_TRUE(entry->ParseOperandFields()) << operand;
        m_list->Add(entry);
        return entry;
    }

    CAllocList *m_list = nullptr;
    std::vector<std::string> m_renames;
};

} // namespace

// The operand text alone drives the buttons. A word operand enables OK and both formats, a bit
// operand OK only, while an inner blank, the bracketed form, an empty text or a symbol enables
// none of them.
TEST_F(AllocDialogsTest, OperandTypedEnablesOkAndFormats)
{
    CAllocEntryDlg dlg;
    dlg.show();
    SaveShot(&dlg, "allocentrydlg");
    const struct
    {
        const char *text;
        bool ok, formats;
    } cases[] = {
        {"FW12", true, true}, {"I1.6", true, false}, {"FW 12", false, false}, {"FW[FW2]", false, false},
        {"", false, false},   {"LEVEL", false, false},
    };
    for (const auto &c : cases) {
        // One dialog serves all cases, so the later ones also show that buttons enabled by "FW12"
        // are disabled again.
        dlg.OperandEdit()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(dlg.OkButton()->isEnabled(), c.ok) << c.text;
        EXPECT_EQ(dlg.SignedButton()->isEnabled(), c.formats) << c.text;
        EXPECT_EQ(dlg.UnsignedButton()->isEnabled(), c.formats) << c.text;
    }
}

// FW10 collides with the stored MW10, and "start" with START, so the check for used symbols
// ignores case. The two middle cases use the free operand FW11, which leaves the symbol as the
// only reason for the refusal.
TEST_F(AllocDialogsTest, RefusalsKeepTheDialogOpen)
{
    const struct
    {
        const char *operand, *symbol;
        const char *message;
    } cases[] = {
        {"FW10", "", "Absolute operand already used."},
        {"FW11", "R5", "Invalid symbolic operand!"},
        {"FW11", "5R", "Invalid symbolic operand!"},
        {"FW11", "start", "Symbolic operand already used."},
    };
    for (const auto &c : cases) {
        // A new dialog for each case keeps the texts of the case before out of it.
        CAllocEntryDlg dlg;
        dlg.show();
        dlg.OperandEdit()->setText(QString::fromLatin1(c.operand));
        dlg.SymbolEdit()->setText(QString::fromLatin1(c.symbol));
        // Cleared after the texts are set, so the count below covers only what accept reports.
        m_messages.clear();
        dlg.accept();
        // An assertion that ends the test, because the next line reads the first message.
        ASSERT_EQ(m_messages.size(), 1u) << c.operand << " " << c.symbol;
        EXPECT_EQ(m_messages[0], c.message) << c.operand << " " << c.symbol;
        EXPECT_TRUE(dlg.isVisible());
    }
}

// Each WhenModal comes before the call that opens its dialog, since EditAllocListEntry returns
// only once the dialog has closed: 1 after OK, 0 after Cancel. The steps build on each other, as
// the same entry is edited twice and the recorded renames are not cleared.
TEST_F(AllocDialogsTest, EditEntryStoresFormatsAndRenamesSymbols)
{
    AllocEntry *level = m_list->GetAt(0);
    level->format = 1;
    // Unchanged except the comment: the entry is no duplicate of itself.
    WhenModal<CAllocEntryDlg>([](CAllocEntryDlg *dlg) {
        EXPECT_TRUE(dlg->SignedButton()->isChecked());
        // Follows from the 3 passed to EditAllocListEntry below, with which the dialog is expected
        // to start in the comment edit.
        EXPECT_EQ(dlg->focusWidget(), dlg->CommentEdit());
        dlg->CommentEdit()->setText("tank level in mm");
        dlg->accept();
    });
    ASSERT_EQ(EditAllocListEntry(level, 3), 1);
    EXPECT_STREQ(level->comment, "tank level in mm");
    EXPECT_EQ(level->format, 1);
    EXPECT_TRUE(m_renames.empty());

    // A word operand becomes a bit operand: no format; the symbol rename replaces in the project.
    WhenModal<CAllocEntryDlg>([](CAllocEntryDlg *dlg) {
        dlg->OperandEdit()->setText("F3.4");
        dlg->SymbolEdit()->setText("HIGH");
        dlg->accept();
    });
    ASSERT_EQ(EditAllocListEntry(level, 0), 1);
    // Typed as F3.4 but stored in the canonical form.
    EXPECT_STREQ(level->operand, "M3.4");
    EXPECT_EQ(level->format, -1);
    EXPECT_STREQ(level->symbol, "HIGH");
    EXPECT_EQ(m_renames, std::vector<std::string>{"LEVEL>HIGH"});

    // An empty symbol that gets one renames nothing; Cancel changes nothing.
    AllocEntry *lamp = m_list->GetAt(2);
    WhenModal<CAllocEntryDlg>([](CAllocEntryDlg *dlg) {
        dlg->SymbolEdit()->setText("LAMP");
        dlg->accept();
    });
    ASSERT_EQ(EditAllocListEntry(lamp, 2), 1);
    EXPECT_STREQ(lamp->symbol, "LAMP");
    // Still the one rename from LEVEL to HIGH, so the new symbol LAMP has added none.
    EXPECT_EQ(m_renames.size(), 1u);
    WhenModal<CAllocEntryDlg>([](CAllocEntryDlg *dlg) {
        dlg->SymbolEdit()->setText("OTHER");
        dlg->reject();
    });
    EXPECT_EQ(EditAllocListEntry(lamp, 2), 0);
    EXPECT_STREQ(lamp->symbol, "LAMP");
}

TEST_F(AllocDialogsTest, OperandListSortsAndPicks)
{
    CAllocOperandDlg dlg;
    dlg.show();
    SaveShot(&dlg, "allocoperanddlg");
    CRecordList *list = dlg.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // By operand: the mnemonics in alphabetical order of their canonical form (A, E, MW).
    EXPECT_EQ(list->topLevelItem(0)->text(0), "O0.1");
    // Sorting by the shown texts would give FW10, I1.5, O0.1, just the reverse, so these lines
    // tell the two orders apart.
    EXPECT_EQ(list->topLevelItem(1)->text(0), "I1.5");
    EXPECT_EQ(list->topLevelItem(2)->text(0), "FW10");
    EXPECT_EQ(dlg.OperandEdit()->text(), "O0.1"); // the first item, no symbol: its operand
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(dlg.OperandEdit()->text(), "START");
    // The header's signal is emitted directly in place of a mouse click. The first one sorts by
    // symbol ascending, with the empty symbol on top; the second turns it around, which brings
    // START before LEVEL.
    list->header()->sectionClicked(1);
    list->header()->sectionClicked(1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "START");
    dlg.accept();
    EXPECT_EQ(dlg.GetOperand(), "START");

    CAllocOperandDlg again; // the sort is kept for the run
    again.show();
    EXPECT_EQ(again.List()->topLevelItem(0)->text(1), "START");
    // Back to the operand column, ascending, because the kept sort would otherwise reach dialogs
    // opened later in the same run.
    again.List()->header()->sectionClicked(0);

    // The global replace's "..." button puts the choice into its find field.
    CGlobalReplaceDlg replace;
    WhenModal<CAllocOperandDlg>([](CAllocOperandDlg *dlg) {
        dlg->OperandEdit()->setText("LEVEL");
        dlg->accept();
    });
    // The click returns after the modal dialog has closed, so the find field can be read at once.
    replace.BrowseButton()->click();
    EXPECT_EQ(replace.FindEdit()->text(), "LEVEL");
}
