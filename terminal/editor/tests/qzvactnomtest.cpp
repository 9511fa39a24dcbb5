// The actual-nominal comparison: row notes (first difference wins), Apply's two passes with the
// check boxes, a refused insertion that keeps the nominal module, the report's columns and long
// values, and the two dialogs.
#include "terminal/editor/qzvactnomdlg.h"
#include "terminal/editor/qzvdiffdlg.h"
#include "terminal/editor/qzveditorcommands.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvactnomcompare.h"
#include "terminal/model/qzvdiffreport.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvuploadjob.h"

#include "../../model/tests/configfixture.h"
#include "viewsfixture.h"

#include "ui/proplistctrl.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace {

// Holds the two sides of a comparison: the document with the nominal modules, and m_actual with
// the records a terminal would report. The fixture owns the records in m_actual until Apply moves
// one into the document and nulls its entry. Message boxes are replaced by a list of their texts,
// so no test stops at one.
class ActNomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        // The tests create modules by type code and rely on their catalogue names and parameters,
        // so without the catalogue there is no point in going on.
        ASSERT_TRUE(viewsfixture::UseShippedCatalog());
        SetOnlineMode(false);
        // The services are a process-wide object. The copy is taken before any hook is replaced,
        // so that TearDown can put all of them back at once, including the message hook that
        // captures this fixture.
        m_saved = CQZVDocServices::instance();
        CQZVDocServices::instance().messageBox = [this](const std::string &text, unsigned) {
            m_messages.push_back(text);
            return QZVMsg::IdOk;
        };
        CQZVDocServices::instance().runUpload = nullptr;
    }
    void TearDown() override
    {
        // Entries taken over by the document are null by now, so only the records still owned here
        // are freed, and none of them twice.
        for (ModuleRecord *&rec : m_actual) {
            FreeModule(rec);
            rec = nullptr;
        }
        m_doc.DeleteContents();
        CQZVDocServices::instance() = m_saved;
    }

    static ModuleRecord *create(int typeCode, int subcode = 0)
    {
        // EXPECT is used because the ASSERT macros work only in functions that return void. A
        // caller therefore still gets the null pointer.
        ModuleRecord *rec = CreateModule(configfixture::Index(typeCode, subcode));
        EXPECT_NE(rec, nullptr);
        return rec;
    }
    // A nominal module in the document and the same module as the terminal reports it.
    void both(int slot, int typeCode)
    {
        ModuleRecord *rec = create(typeCode);
        ASSERT_NE(m_doc.InsertModule(slot, rec), -1);
        // The copy is made from the document's record after the insertion, so whatever
        // InsertModule settles in it, such as addresses, is the same on both sides. Each test then
        // changes just the fields it is about.
        m_actual[slot] = CopyModule(m_doc.GetModule(slot));
    }
    // The terminal reports the document's system and trace parameters.
    void sameSystem()
    {
        // Without this call the zeroed arrays could add a system row to those a test expects.
        std::memcpy(m_sys, m_doc.m_sysData, 8);
        std::memcpy(m_trace, m_doc.m_traceParams, 8);
    }
    // The dialog over the document and what the terminal reported.
    void show(CQZVActNomDlg &dlg)
    {
        // The dialog works on the fixture's own arrays, so a record it applies disappears from
        // m_actual too. It is shown without a modal loop, and the test goes on at once.
        dlg.m_pDoc = &m_doc;
        dlg.m_actual = m_actual;
        dlg.m_actualSysData = m_sys;
        dlg.m_actualTraceParams = m_trace;
        dlg.show();
    }
    std::map<int, std::string> notes(CQZVActNomCompare &cmp)
    {
        // Keyed by slot number; a system row would appear under -1.
        std::map<int, std::string> out;
        for (const QZVActNomRow &row : cmp.BuildRows())
            out[row.slot] = row.note;
        return out;
    }

    CQZVKonfDoc m_doc;
    ModuleRecord *m_actual[48] = {};
    std::uint8_t m_sys[8] = {};
    std::uint8_t m_trace[8] = {};
    std::vector<std::string> m_messages;
    CQZVDocServices m_saved;
};

// Nine slots start out identical and each but the first gets its own kind of difference, so one
// comparison covers the notes and their order of precedence.
TEST_F(ActNomTest, RowNotesTakeTheFirstDifference)
{
    for (int slot = 0; slot < 9; ++slot)
        both(slot, slot == 5 ? 195 : 20);
    // 0 identical; 1 missing in the document; 2 too much; 3 code and mapping differ (code wins);
    // 4 mapping; 5 KVR idents; 6 channels; 7 parameters and idle values; 8 subcode.
    FreeModule(m_doc.GetModule(1));
    // The record is freed by hand, so the slot has to be nulled right after it or the document
    // would keep a dangling pointer.
    m_doc.SetModule(1, nullptr);
    FreeModule(m_actual[2]);
    m_actual[2] = nullptr;
    m_actual[3]->typeCode = 10;
    m_actual[3]->iwStart = 200;
    // Set relative to the document's value, so the two differ whatever address the insertion gave.
    m_actual[4]->owStart = m_doc.GetModule(4)->owStart + 40;
    m_actual[5]->kvrTable[3].ident = 7;
    m_actual[6]->outputCount = 4;
    // Flipping all bits makes a difference whatever the catalogue's default is. Two bytes are
    // changed so that a described parameter is hit.
    m_actual[7]->paramImage[0] ^= 0xFF;
    m_actual[7]->paramImage[1] ^= 0xFF;
    ASSERT_NE(m_actual[7]->channelTable, nullptr);
    // Index inputCount is the first entry after the inputs. The actual side is marked valid with
    // value 1 and the nominal value is 0, so the idle values differ for certain.
    m_actual[7]->channelTable[m_actual[7]->inputCount].idleValid = 1;
    m_actual[7]->channelTable[m_actual[7]->inputCount].idleValue = 1;
    m_doc.GetModule(7)->channelTable[m_doc.GetModule(7)->inputCount].idleValue = 0;
    m_actual[8]->subcode = 3;
    sameSystem();

    CQZVActNomCompare cmp(m_doc, m_actual, m_sys, m_trace, 0, nullptr);
    auto rows = notes(cmp);
    // Slot 0 is absent because identical modules make no row, and there is no key -1 because the
    // system data match. Slot 7 shows that parameter and idle differences share one note, while
    // slot 3 reports only the code although its mapping differs too.
    const std::map<int, std::string> expected = {
        {1, "Module missing"}, {2, "Module too much"}, {3, "Module codes differ"}, {4, "IW/OW mapping different"},
        {5, "KVR modules differ"}, {6, "Module channels differ"}, {7, "Parameters differ, Idle mode differs"},
        {8, "Module sub codes differ"}};
    EXPECT_EQ(rows, expected);
    // Rows with a module on one side only have kind 0, and rows with both sides have kind 10.
    for (const QZVActNomRow &row : cmp.BuildRows())
        EXPECT_EQ(row.editorKind, row.slot == 1 || row.slot == 2 ? 0 : 10) << row.slot;

    // A terminal without idle capability never reports it.
    cmp.m_compareIdle = false;
    // The rows are built again after the switch, and slot 7 then keeps only the parameter half of
    // its note.
    EXPECT_EQ(notes(cmp)[7], "Parameters differ");
}

TEST_F(ActNomTest, SystemRowComesFirst)
{
    both(0, 10); // the digital input module has catalogue parameters
    both(1, 20);
    m_actual[0]->paramImage[1] = 0x77; // Param(3): byte 1
    sameSystem();
    // The system data are equal here, so the trace alone brings up the system row.
    m_trace[1] ^= 0xFF; // Trace(3): byte 1
    ModuleRecord *a = m_actual[1];
    // A changed byte that no parameter covers must not count. The note of this row therefore names
    // only the idle mode, which the cleared flag in the next line causes.
    a->paramImage[5] = 1; // no parameter lies there
    a->channelTable[a->inputCount + 2].idleValid = 0;

    CQZVActNomCompare cmp(m_doc, m_actual, m_sys, m_trace, 0, nullptr);
    const auto rows = cmp.BuildRows();
    // One row for the system and one for each module. The system row carries slot -1 and comes
    // before slot 0.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].slot, -1);
    EXPECT_EQ(rows[0].note, "Parameters differ");
    EXPECT_EQ(rows[1].note, "Parameters differ");
    EXPECT_EQ(rows[2].note, "Idle mode differs");
}

TEST_F(ActNomTest, UnknownModuleComparesTheItemsTheTerminalDescribed)
{
    // An id the catalogue does not know gives catalogIndex -1, so the description of the
    // parameters has to come from the record itself.
    ModuleRecord *n = CreateModuleFromIds(99, 0, 0, 0, 4, 1);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->catalogIndex, -1);
    ModuleRecord *a = CopyModule(n);
    ParamItem item;
    item.number = 1;
    item.channel = 64;
    // Eight bits at offset 2 cover byte 2 and nothing else. The change in byte 3 is therefore
    // ignored, and the same change in byte 2 is found.
    item.byteOffset = 2;
    item.bitWidth = 8;
    a->paramItemCount = 1;
    // The record gets its own array, not a pointer to the local item.
    a->paramItems = CopyParamItemArray(&item, 1);
    a->paramImage[3] = 1;
    EXPECT_EQ(ModuleParametersEqual(a, n), 1) << "byte 3 is not described";
    a->paramImage[2] = 1;
    EXPECT_EQ(ModuleParametersEqual(a, n), 0);
    FreeModule(a);
    FreeModule(n);
}

// Each slot stands for one outcome: slot 0 differs but is unticked, slot 1 is removed, slot 2 is
// replaced with mixed settings, and slot 3 is inserted. Parameters are taken from the terminal,
// mapping is not.
TEST_F(ActNomTest, ApplyTakesTickedRowsWithTheChosenSettings)
{
    for (int slot = 0; slot < 4; ++slot)
        both(slot, 10);
    // Read before Apply, because the record it comes from is replaced by the terminal's.
    const int nominalIw2 = m_doc.GetModule(2)->iwStart;
    FreeModule(m_doc.GetModule(3)); // slot 3 exists only on the terminal
    m_doc.SetModule(3, nullptr);
    FreeModule(m_actual[1]); // slot 1 only in the document
    m_actual[1] = nullptr;
    m_actual[2]->iwStart = 100;
    m_actual[2]->paramImage[1] = 0x55;
    m_actual[0]->paramImage[1] = 0x66;
    const std::uint8_t nominal0 = m_doc.GetModule(0)->paramImage[1];
    sameSystem();
    m_sys[0] = 1;
    m_trace[1] = 9;

    CQZVActNomCompare cmp(m_doc, m_actual, m_sys, m_trace, 0, nullptr);
    auto rows = cmp.BuildRows();
    ASSERT_EQ(rows.size(), 5u) << "slots 0 to 3 and the system, by its trace";
    EXPECT_EQ(rows[0].slot, -1);
    // The system row has slot -1 and is ticked as well, so its data are expected in the document
    // afterwards.
    for (QZVActNomRow &row : rows)
        row.take = row.slot != 0; // slot 0 left
    cmp.m_takeMapping = false;    // keep the document's IW
    cmp.m_takeParameters = true;
    // Slot 2 ends up with the terminal's record but the document's IW, and its entry in m_actual
    // becomes null because the record has changed owner. The unticked slot 0 keeps its parameter
    // byte.
    ASSERT_TRUE(cmp.Apply(rows));

    EXPECT_EQ(m_doc.GetModule(0)->paramImage[1], nominal0) << "an unticked row is left as it was";
    EXPECT_EQ(m_doc.GetModule(1), nullptr) << "a module too much is removed";
    ASSERT_NE(m_doc.GetModule(2), nullptr);
    EXPECT_EQ(m_doc.GetModule(2)->iwStart, nominalIw2) << "mapping unticked: the document's words";
    EXPECT_EQ(m_doc.GetModule(2)->paramImage[1], 0x55) << "parameters ticked: the terminal's";
    EXPECT_EQ(m_actual[2], nullptr) << "an inserted record belongs to the document";
    ASSERT_NE(m_doc.GetModule(3), nullptr) << "a missing module is inserted at its slot";
    EXPECT_EQ(m_actual[3], nullptr);
    EXPECT_EQ(m_doc.m_traceParams[1], 9);
    EXPECT_EQ(m_doc.m_sysData[0], 1);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_TRUE(cmp.GetRefusedSlots().empty());
}

TEST_F(ActNomTest, ParametersUntickedKeepTheDocumentsOrTheDefaults)
{
    // Slot 0 holds the same type on both sides, so the document's parameters can stay. Slot 1
    // changes its type, and parameters of the old type would mean nothing there, so the
    // catalogue's defaults are expected.
    both(0, 10);
    both(1, 10);
    m_doc.GetModule(0)->paramImage[1] = 0x21;
    m_actual[0]->paramImage[1] = 0x42;
    // Slot 1: another module on the terminal gets the catalogue's defaults.
    FreeModule(m_actual[1]);
    m_actual[1] = create(20);
    // A value that must not reach the document; the expected byte is read from the catalogue
    // further down.
    m_actual[1]->paramImage[0] = 0x99;
    sameSystem();
    m_sys[0] = 7;
    CQZVActNomCompare cmp(m_doc, m_actual, m_sys, m_trace, 0, nullptr);
    cmp.m_takeParameters = false;
    auto rows = cmp.BuildRows();
    // Two rows for the two slots. The changed system byte makes no row, since the comparison was
    // given no descriptions of system parameters (0, nullptr). The rows are applied as they come,
    // because BuildRows delivers them ticked.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(cmp.Apply(rows));
    EXPECT_EQ(m_doc.GetModule(0)->paramImage[1], 0x21);
    std::uint8_t defaults[64] = {};
    GetModuleParamDefaults(configfixture::Index(20), defaults);
    ASSERT_NE(m_doc.GetModule(1), nullptr);
    EXPECT_EQ(m_doc.GetModule(1)->typeCode, 20);
    EXPECT_EQ(m_doc.GetModule(1)->paramImage[0], defaults[0]);
    EXPECT_EQ(m_doc.m_sysData[0], 0) << "system settings follow the Parameters box";
}

TEST_F(ActNomTest, RefusedInsertionKeepsTheNominalModule)
{
    // A two-slot base plate reported at the last slot has no room for the slot it covers.
    for (int slot = 0; slot < 48; ++slot)
        both(slot, 10);
    const ModuleRecord *nominal = m_doc.GetModule(47);
    // The record is kept as text, so the check after Apply covers the fields that the format
    // writes and does not depend on the same object still being in the slot.
    const std::string before = FormatModuleRecord(nominal);
    FreeModule(m_actual[47]);
    m_actual[47] = create(31);
    // Remembered to show that a refused record is neither freed nor handed over; TearDown then
    // frees it through m_actual.
    ModuleRecord *refused = m_actual[47];

    sameSystem();
    CQZVActNomCompare cmp(m_doc, m_actual, m_sys, m_trace, 0, nullptr);
    const auto rows = cmp.BuildRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].note, "Module codes differ");
    // Filling the slots may have marked the document modified. Clearing the flag here lets the
    // last check show that a refused Apply leaves it unset.
    m_doc.SetModifiedFlag(false);
    EXPECT_FALSE(cmp.Apply(rows));
    EXPECT_EQ(cmp.GetRefusedSlots(), std::vector<int>{47});
    EXPECT_EQ(cmp.GetRefusedReason(47), "It needs 2 slots, which do not fit here.");
    ASSERT_NE(m_doc.GetModule(47), nullptr) << "the nominal module stays";
    EXPECT_EQ(FormatModuleRecord(m_doc.GetModule(47)), before);
    EXPECT_EQ(m_actual[47], refused) << "the refused record stays with the caller";
    // The neighbouring slot must not have been emptied to make room.
    EXPECT_NE(m_doc.GetModule(46), nullptr);
    EXPECT_FALSE(m_doc.IsModified());
}

// A base plate (slot 0) whose sub-slot (slot 1) holds another module on the terminal: Apply, as
// the user chooses it in the dialog, puts the actual module under the same base plate.
TEST_F(ActNomTest, ApplyTakesAModuleInABasePlatesSubSlot)
{
    ModuleRecord *plate = create(31);
    // The covered module is attached to the plate before the insertion, so that both go into the
    // document in one step. The checks below confirm that slot 1 holds it and belongs to slot 0.
    plate->coveredSlots[1] = create(10);
    ASSERT_NE(m_doc.InsertModule(0, plate), -1);
    ASSERT_EQ(m_doc.GetOwnerSlot(1), 0);
    ASSERT_NE(m_doc.GetModule(1), nullptr);
    QZVUploadJob job;
    // The terminal's side lists plate and sub-slot module as entries of their own, and only the
    // second differs in type.
    job.modules[0] = CopyModule(m_doc.GetModule(0));
    job.modules[1] = create(20);
    std::memcpy(job.sysData, m_doc.m_sysData, 8);
    std::memcpy(job.traceParams, m_doc.m_traceParams, 8);
    int rows = -1;
    // RunComparison blocks in a modal loop, so the timer has to be set before the call; it fires
    // inside that loop and presses the apply button. If no dialog comes up, rows stays -1 and the
    // check below fails.
    QTimer::singleShot(0, [&] {
        if (auto *dlg = qobject_cast<CQZVActNomDlg *>(QApplication::activeModalWidget())) {
            rows = dlg->GetList()->GetItemCount();
            dlg->findChild<QPushButton *>("1")->click();
        }
    });
    EXPECT_TRUE(CQZVEditorCommands::RunComparison(m_doc, job));
    // Frees what Apply has left in the job, here at least the copy of the unchanged base plate.
    CQZVDocServices::instance().freeUpload(job);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(m_messages.empty()) << ::testing::PrintToString(m_messages);
    ASSERT_NE(m_doc.GetModule(1), nullptr);
    EXPECT_EQ(m_doc.GetModule(1)->typeCode, 20);
    // A module put into a sub-slot has to receive an output address like one placed directly.
    EXPECT_NE(m_doc.GetModule(1)->owStart, -1);
    EXPECT_EQ(m_doc.GetOwnerSlot(1), 0) << "still the base plate's sub-slot";
    ASSERT_NE(m_doc.GetModule(0), nullptr);
    EXPECT_EQ(m_doc.GetModule(0)->typeCode, 31);
    EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(ActNomTest, ReportSplitsLongValuesAtCommas)
{
    // 45 characters with commas at characters 12 and 28, beside 20 characters.
    const std::string nominal = "aaaaaaaaaaa,bbbbbbbbbbbbbbb,ccccccccccccccccc";
    ASSERT_EQ(nominal.size(), 45u);
    const std::string actual(20, 'x');
    // A comma ends the piece it belongs to: 11 letters and a comma make 12, 15 and a comma make
    // 16, and the remaining 17 letters fit as they are. The shorter value fills only the first
    // piece.
    const auto parts = CQZVDiffReport::SplitValues(nominal, actual);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].first.size(), 12u);
    EXPECT_EQ(parts[1].first.size(), 16u);
    EXPECT_EQ(parts[2].first.size(), 17u);
    EXPECT_EQ(parts[0].second, actual);
    EXPECT_TRUE(parts[1].second.empty());
    // Without a comma in reach words stay whole; one long word is cut at the column's width.
    const auto words = CQZVDiffReport::SplitValues("QZV-8DI - Digital input module (8 x 24V)", "");
    ASSERT_EQ(words.size(), 2u);
    // The first 24 characters end with a blank. Adding "module" would make 30, one more than the
    // 29 a piece can hold.
    EXPECT_EQ(words[0].first, "QZV-8DI - Digital input ");
    EXPECT_EQ(words[1].first, "module (8 x 24V)");
    const auto plain = CQZVDiffReport::SplitValues(std::string(70, 'n'), "");
    // 70 characters without a break are cut into 29, 29 and 12.
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].first.size(), 29u);
    EXPECT_EQ(plain[2].first.size(), 12u);

    // A column never runs into the next one.
    EXPECT_EQ(CQZVDiffReport::FormatColumns("Caption that runs past the first column: ", "N", "A"),
              std::string("Caption that runs past the fi") + " N" + std::string(29, ' ') + "A");
    const std::string cut = CQZVDiffReport::FormatColumns("Type:", std::string(40, 'n'), "A");
    // The nominal text starts at column 30 and is cut to 29 characters, ending at column 58. From
    // column 57 on that leaves two letters, the separating blank and the A.
    EXPECT_EQ(cut.substr(57), "nn A"); // the nominal text is cut one short of the next column
}

TEST_F(ActNomTest, ModuleReportHighlightsDifferingLines)
{
    both(0, 10);
    m_actual[0]->iwStart = m_doc.GetModule(0)->iwStart + 3;
    m_actual[0]->paramImage[1] = 0x0A; // Param(3)
    CQZVDiffReport report;
    report.m_slot = 0;
    report.m_nominal = m_doc.GetModule(0);
    report.m_actual = m_actual[0];
    std::vector<QZVDiffLine> lines;
    ASSERT_TRUE(report.Build(lines));
    EXPECT_EQ(report.Title(), "Module #0");
    ASSERT_GE(lines.size(), 6u);
    EXPECT_TRUE(lines[0].bold);
    // The header uses the same columns as the values below it, 30 for the nominal and 60 for the
    // actual side.
    EXPECT_EQ(lines[0].text.substr(30, 7), "Nominal");
    EXPECT_EQ(lines[0].text.substr(60), "Actual");
    int highlighted = 0;
    bool iwHighlighted = false;
    for (const QZVDiffLine &line : lines) {
        highlighted += line.highlight ? 1 : 0;
        // A search backwards from position 0 matches only at the start of the line, so a caption
        // elsewhere in the text is not taken for this one.
        if (line.text.rfind("IW: ", 0) == 0)
            iwHighlighted = line.highlight;
    }
    EXPECT_TRUE(iwHighlighted);
    EXPECT_EQ(highlighted, 2) << "IW and the one parameter";

    report.m_actual = nullptr;
    // A report without both modules cannot be built, and the dialog then returns -1 at once. No
    // timer is needed here to close it.
    EXPECT_FALSE(report.Build(lines)) << "a module report needs both sides";
    CQZVDiffDlg dlg;
    dlg.m_report = report;
    EXPECT_EQ(dlg.DoModal(), -1);
}

// Module names longer than a column are broken between words over several lines, never cut
// and never run into the next column.
TEST_F(ActNomTest, ModuleReportShowsLongNamesWholeInTheirColumns)
{
    ModuleRecord *nominal = create(183);
    ASSERT_NE(m_doc.InsertModule(0, nominal), -1);
    const std::string nominalName = GetModuleText(m_doc.GetModule(0)->catalogIndex);
    // Guards the test itself: a name that fits in one piece would not be split, and the checks
    // below would pass without proving anything.
    ASSERT_GT(nominalName.size(), std::size_t(CQZVDiffReport::kSplitWidth));
    // A module the catalogue does not know, named by the terminal: 70 characters in all.
    m_actual[0] = create(10);
    // Without a catalogue index the name has to be put together from the two texts the terminal
    // sent, joined by " - ".
    m_actual[0]->catalogIndex = -1;
    std::strcpy(m_actual[0]->terminalTypeText, "QZV-XDI");
    const std::string moduleText = "Digital input module with time stamps and a long description";
    // Checked before the copy, since strcpy writes as many bytes as the text has, whatever the
    // size of the field.
    ASSERT_LT(moduleText.size(), sizeof m_actual[0]->terminalModuleText);
    std::strcpy(m_actual[0]->terminalModuleText, moduleText.c_str());
    const std::string actualName = "QZV-XDI - " + moduleText;
    // At this length the name cannot fit into two pieces of 29 characters, so it has to run over
    // at least three lines.
    ASSERT_GE(actualName.size(), 60u);

    CQZVDiffReport report;
    report.m_slot = 0;
    report.m_nominal = m_doc.GetModule(0);
    report.m_actual = m_actual[0];
    std::vector<QZVDiffLine> lines;
    ASSERT_TRUE(report.Build(lines));
    std::size_t at = 0;
    while (at < lines.size() && lines[at].text.rfind("Type: ", 0) != 0)
        ++at;
    ASSERT_LT(at, lines.size());
    // Each column's pieces, without the blanks that end them, joined by one blank, read as the name.
    std::string nominalJoined, actualJoined;
    auto add = [](std::string &joined, std::string piece) {
        // Both the padding of the column and the blank at which a piece was broken are removed;
        // one blank is put back between the pieces.
        while (!piece.empty() && piece.back() == ' ')
            piece.pop_back();
        if (!piece.empty())
            joined += (joined.empty() ? "" : " ") + piece;
    };
    const std::size_t nc = CQZVDiffReport::kNominalColumn, ac = CQZVDiffReport::kActualColumn;
    // Follows the name over its continuation lines. These leave the caption column blank, so text
    // in that column marks the next entry, and an empty line ends the block.
    for (std::size_t i = at; i < lines.size() && !lines[i].text.empty(); ++i) {
        const std::string &t = lines[i].text;
        if (i > at && t.substr(0, nc).find_first_not_of(' ') != std::string::npos)
            break; // the next caption
        EXPECT_TRUE(lines[i].highlight) << t;
        const std::string n = t.substr(nc, ac - nc);
        // A piece that fills the whole width up to the actual column must end with a blank, or the
        // two names would touch.
        EXPECT_TRUE(n.size() < ac - nc || n.back() == ' ') << "the nominal name runs into the actual: " << t;
        add(nominalJoined, n);
        // Once the actual name has ended, lines may stop before its column, where substr would
        // throw.
        if (t.size() > ac)
            add(actualJoined, t.substr(ac));
    }
    EXPECT_EQ(nominalJoined, nominalName);
    EXPECT_EQ(actualJoined, actualName);
}

TEST_F(ActNomTest, SystemReportListsDescriptionsAndTrace)
{
    ParamItem items[2];
    items[0].number = 4;
    items[0].byteOffset = 3;
    items[0].bitWidth = 8;
    items[1].number = 5;
    items[1].byteOffset = 4;
    items[1].bitWidth = 8;
    // The arrays differ only in byte 4, which the second item describes. With both items the
    // comparison finds it (0); with just the first, which covers byte 3, they count as equal (1).
    std::uint8_t nomSys[8] = {0, 0, 0, 1, 2}, actSys[8] = {0, 0, 0, 1, 9};
    std::uint8_t nomTrace[8] = {}, actTrace[8] = {};
    EXPECT_EQ(SystemParametersEqual(nomSys, actSys, 2, items), 0);
    EXPECT_EQ(SystemParametersEqual(nomSys, actSys, 1, items), 1);
    EXPECT_EQ(TraceParametersEqual(nomTrace, actTrace), 1);

    CQZVDiffDlg dlg;
    CQZVDiffReport &report = dlg.m_report;
    report.m_nominalSysData = nomSys;
    report.m_actualSysData = actSys;
    report.m_nominalTraceParams = nomTrace;
    report.m_actualTraceParams = actTrace;
    report.m_descriptionCount = 2;
    report.m_descriptions = items;
    // Called directly to fill the dialog without entering its modal loop.
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), "System");
    const QString all = dlg.GetTextControl()->toPlainText();
    const QStringList lines = all.split('\n');
    // Header, empty, two system lines, empty, three trace lines.
    ASSERT_EQ(lines.size(), 8) << all.toStdString();
    // Blocks are counted from 0: header, empty line, then the two system lines. Block 3 is thus
    // the line for byte 4, and block 2 the equal one for byte 3.
    const QTextBlock second = dlg.GetTextControl()->document()->findBlockByNumber(3);
    EXPECT_EQ(second.begin().fragment().charFormat().background().color(), QColor(0, 0, 0x80))
        << "the differing line is highlighted";
    const QTextBlock first = dlg.GetTextControl()->document()->findBlockByNumber(2);
    EXPECT_NE(first.begin().fragment().charFormat().background().color(), QColor(0, 0, 0x80));
}

TEST_F(ActNomTest, DialogTicksAndAppliesOnlyTickedRows)
{
    both(0, 10);
    both(1, 10);
    m_actual[0]->paramImage[1] = 0x31;
    m_actual[1]->paramImage[1] = 0x32;
    // The user's comment is the document's own; the terminal reports none.
    SetModuleComment(m_doc.GetModule(0), "Gripper left");
    m_actual[0]->comment[0] = '\0';
    sameSystem();
    QZVUploadJob job;
    // The job takes over the records, and the fixture's entries are nulled so that TearDown does
    // not free them a second time.
    std::copy(std::begin(m_actual), std::end(m_actual), job.modules);
    std::fill(std::begin(m_actual), std::end(m_actual), nullptr);
    std::memcpy(job.sysData, m_sys, 8);
    std::memcpy(job.traceParams, m_trace, 8);

    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<CQZVActNomDlg *>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda and not the test. The flag set near its end
        // shows that all the steps before it were reached.
        ASSERT_NE(dlg, nullptr);
        CPropListCtrl *list = dlg->GetList();
        ASSERT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetItemText(0, 0), "#0:");
        EXPECT_EQ(list->GetItemText(1, 3), "Parameters differ");
        EXPECT_EQ(list->GetItemText(0, 1), "QZV-8DI - Digital input module (8 x 24V)");
        // A click on row 1's state image unticks it; a click on its text does not tick it again.
        const int y = list->GetRowHeight() + list->GetRowHeight() / 2;
        const int x = 2 + list->GetIndent(1) * 18 + 6;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(list->GetColumnWidth(0) + 20, y));
        // The second click hit the text and must have changed nothing, so row 1 is still unticked,
        // while row 0 keeps the tick it came with.
        EXPECT_EQ(list->GetItemState(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(CQZVActNomDlg::kImageLeave));
        EXPECT_EQ(list->GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(CQZVActNomDlg::kImageTake));
        dlg->findChild<QCheckBox *>("1001")->setChecked(false);
        checked = true;
        dlg->findChild<QPushButton *>("1")->click();
    });
    EXPECT_TRUE(CQZVEditorCommands::RunComparison(m_doc, job));
    EXPECT_TRUE(checked);
    EXPECT_EQ(m_doc.GetModule(0)->paramImage[1], 0x31);
    EXPECT_STREQ(m_doc.GetModule(0)->comment, "Gripper left"); // same type: the comment stays
    EXPECT_NE(m_doc.GetModule(1)->paramImage[1], 0x32);
    // Ownership shows in the job: the applied record has moved to the document and its entry is
    // null, while the other is still there for freeUpload.
    EXPECT_EQ(job.modules[0], nullptr);
    EXPECT_NE(job.modules[1], nullptr) << "the unticked record stays the caller's";
    CQZVDocServices::instance().freeUpload(job);
}

TEST_F(ActNomTest, RowButtonOpensTheReportOfThatRow)
{
    both(0, 10);
    both(1, 10);
    m_actual[1]->paramImage[1] = 0x44;
    FreeModule(m_actual[0]);
    m_actual[0] = nullptr; // a row without report
    sameSystem();
    CQZVActNomDlg dlg;
    show(dlg);
    // Lets pending layout and paint events run, since the row button depends on which columns are
    // in view.
    QCoreApplication::processEvents();
    CPropListCtrl *list = dlg.GetList();
    ASSERT_EQ(list->GetItemCount(), 2);
    list->SelectItem(list->GetItemNode(0));
    EXPECT_EQ(list->GetButton(), nullptr) << "a module missing on one side has no report";
    list->SelectItem(list->GetItemNode(1));
    ASSERT_NE(list->GetButton(), nullptr) << "the note column is in full view";
    QString title;
    // The click below opens the report modally and returns only when it is closed. The timer runs
    // inside that loop, notes the title and closes the report; if none opens, the title stays
    // empty and the check fails.
    QTimer::singleShot(0, [&] {
        if (auto *report = qobject_cast<CQZVDiffDlg *>(QApplication::activeModalWidget())) {
            title = report->windowTitle();
            report->reject();
        }
    });
    list->GetButton()->click();
    EXPECT_EQ(title, "Module #1");
    dlg.reject();
}

// The dialog does not always get the width it asks for (a window manager's own size, a small
// screen): the module columns give way, and the selected row's "..." button stays in view.
TEST_F(ActNomTest, TheReportButtonStaysInViewWhenTheDialogIsNarrow)
{
    both(0, 10);
    m_actual[0]->paramImage[1] = 0x44;
    sameSystem();
    CQZVActNomDlg dlg;
    show(dlg);
    QCoreApplication::processEvents();
    CPropListCtrl *list = dlg.GetList();
    ASSERT_EQ(list->GetItemCount(), 1);
    // Narrow, narrower, then wide again, so the columns have to give way and also recover.
    for (int width : {420, 300, 900}) {
        dlg.resize(width, dlg.height());
        QCoreApplication::processEvents();
        // The row is selected again after each resize and the events are processed once more, so
        // that the button is measured where it stands for the new width.
        list->SelectItem(list->GetItemNode(0));
        QCoreApplication::processEvents();
        QAbstractButton *button = list->GetButton();
        ASSERT_NE(button, nullptr) << width;
        EXPECT_TRUE(button->isVisible()) << width;
        EXPECT_TRUE(list->viewport()->rect().contains(button->geometry())) << width;
        // Pictures for looking at by eye are saved only when the environment variable is set to
        // something; they do not affect the result.
        if (!qEnvironmentVariableIsEmpty("QZV_SHOTS"))
            dlg.grab().save(QStringLiteral("/tmp/shot_actnom_%1.png").arg(width));
    }
    dlg.reject();
}

TEST_F(ActNomTest, IdenticalConfigurationsOfferOnlyCancel)
{
    both(0, 10);
    sameSystem();
    CQZVActNomDlg dlg;
    show(dlg);
    // No row means nothing to apply, so the apply button is disabled. Cancel is the default
    // button, and Enter closes the dialog without touching the document.
    EXPECT_EQ(dlg.GetList()->GetItemCount(), 0);
    EXPECT_FALSE(dlg.findChild<QPushButton *>("1")->isEnabled());
    EXPECT_TRUE(dlg.findChild<QPushButton *>("2")->isEnabled());
    EXPECT_TRUE(dlg.findChild<QPushButton *>("2")->isDefault());
    EXPECT_FALSE(dlg.findChild<QCheckBox *>("1000")->isEnabled());
    dlg.reject();
}

} // namespace
