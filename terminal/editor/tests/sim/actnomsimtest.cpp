// The comparison command end to end: the document uploads the simulated terminal through the
// terminal link, the access library and the online functions' upload dialog; the comparison
// dialog lists exactly the slots in which the terminal differs, and Apply changes exactly those.
#include "terminal/editor/qzvactnomdlg.h"
#include "terminal/editor/qzveditorcommands.h"
#include "terminal/editor/qzvgraphview.h"
#include "terminal/online/terminalonlineservices.h"
#include "terminal/online/tests/onlinetestsupport.h"

#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"
#include "ui/proplistctrl.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using qzvsim::QzvModelTerminal;
using qzvsim::QzvSimTerminal;
using qzvsim::TerminalSimulator;

namespace {

std::string sourceDir()
{
    const QByteArray source = qgetenv("QZV_SOURCE_DIR");
    if (!source.isEmpty())
        return source.toStdString();
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath("../../../..").toStdString();
}

class ActNomSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadOnlineStrings();
        plat::programStrings().loadFile(sourceDir() + "/resources/strings/compare.txt");
        ASSERT_GE(SetCatalogFile(sourceDir() + "/resources", "QZV", "GB", 0, "4.20"), 0);
        plat::UserProfile::instance().setPath(m_profile.filePath("profile.ini").toStdString());
        CControllerLink::SetLibraryFolder(CorvaneFolder());
        m_saved = CQZVDocServices::instance();
        RegisterTerminalOnlineServices();
        CQZVEditorCommands::Install();
        CQZVDocServices &sv = CQZVDocServices::instance();
        sv.messageBox = [this](const std::string &text, unsigned) {
            m_messages.push_back(text);
            return QZVMsg::IdOk;
        };
        // The link goes to the simulator; the login and the upload are the program's own.
        sv.openTerminal = [this] {
            if (g_pTerminalLink->Open(m_owner.handle(), m_sim->ipConnection().c_str()) != 0)
                return false;
            return g_pTerminalLink->StartLogin(m_owner.handle(), 0, 5) == 1;
        };
        SetOnlineMode(false);

        // Bus node, then digital inputs and outputs, all known to the shipped catalogue.
        std::vector<FixtureModule> modules = {{202, 0, 0, 0, 0}};
        for (int slot = 1; slot < 10; ++slot)
            modules.push_back(slot % 2 ? FixtureModule{10, 8, 1, 0, 0} : FixtureModule{20, 0, 0, 8, 1});
        m_path = WriteQzvFixture(modules, "actnom.qzv");
        m_terminal = std::make_shared<QzvModelTerminal>();
        ASSERT_TRUE(m_terminal->loadConfiguration(m_path));
        ASSERT_TRUE(m_doc.OnOpenDocument(m_path));
        m_sim = std::make_unique<TerminalSimulator>(m_terminal);
        std::string error;
        ASSERT_TRUE(m_sim->start(&error)) << error;
    }
    void TearDown() override
    {
        g_pTerminalLink->Close();
        m_sim.reset();
        m_doc.DeleteContents();
        CQZVDocServices::instance() = m_saved;
    }

    // Runs the comparison command; answer handles the dialog once it shows. Returns the rows shown.
    std::map<int, std::string> compare(const std::function<void(CQZVActNomDlg *)> &answer)
    {
        std::map<int, std::string> rows;
        bool shown = false;
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, qApp, [&, poll] {
            auto *dlg = qobject_cast<CQZVActNomDlg *>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            poll->stop();
            shown = true;
            CPropListCtrl *list = dlg->GetList();
            for (int row = 0; row < list->GetItemCount(); ++row) {
                const std::string slot = list->GetItemText(row, 0);
                rows[slot == "System" ? -1 : std::stoi(slot.substr(1))] = list->GetItemText(row, 3);
            }
            answer(dlg);
        });
        poll->start(20);
        // A dialog left open by a failure would hang the test.
        auto *guard = new QTimer(qApp);
        guard->setSingleShot(true);
        QObject::connect(guard, &QTimer::timeout, qApp, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                    d->reject();
        });
        guard->start(30000);
        EXPECT_TRUE(m_doc.IsCommandEnabled(QZVCmd::ActualNominal));
        EXPECT_TRUE(m_doc.OnCommand(QZVCmd::ActualNominal));
        delete guard;
        delete poll;
        EXPECT_TRUE(shown) << "the comparison dialog did not show";
        return rows;
    }

    QTemporaryDir m_profile;
    plat::MessageTarget m_owner{[](UINT, WPARAM wParam, LPARAM) -> LRESULT {
        if (wParam & 0xFFFF)
            plat::GlobalDeleteAtom(ATOM(wParam & 0xFFFF));
        return 0;
    }};
    std::shared_ptr<QzvModelTerminal> m_terminal;
    std::unique_ptr<TerminalSimulator> m_sim;
    CQZVKonfDoc m_doc;
    std::string m_path;
    std::vector<std::string> m_messages;
    CQZVDocServices m_saved;
};

TEST_F(ActNomSimTest, ListsAndAppliesExactlyTheDifferingSlots)
{
    const std::string unchanged1 = FormatModuleRecord(m_doc.GetModule(1));
    const std::string unchanged6 = FormatModuleRecord(m_doc.GetModule(6));
    const int owBefore = m_doc.GetModule(4)->owStart;
    m_terminal->withTerminal([](QzvSimTerminal &t) {
        // Slot 3: another module; slot 4: other output words; slot 5: a parameter.
        t.modules[3].typeCode = 22;
        t.modules[3].inputs.resize(4);
        t.modules[3].outputs.resize(4);
        t.modules[4].owStart += 20;
        t.modules[5].params[1] ^= 0x40;
        return 0;
    });

    const auto rows = compare([](CQZVActNomDlg *dlg) {
        // Slot 4 is left; mapping is taken from the terminal.
        for (int row = 0; row < dlg->GetList()->GetItemCount(); ++row)
            if (dlg->GetList()->GetItemText(row, 0) == "#4:")
                dlg->ToggleRow(row);
        dlg->findChild<QPushButton *>("1")->click();
    });
    const std::map<int, std::string> expected = {
        {3, "Module codes differ"}, {4, "IW/OW mapping different"}, {5, "Parameters differ"}};
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();

    ASSERT_NE(m_doc.GetModule(3), nullptr);
    EXPECT_EQ(m_doc.GetModule(3)->typeCode, 22);
    EXPECT_EQ(m_doc.GetModule(4)->owStart, owBefore) << "an unticked row changes nothing";
    const std::uint8_t actualParam = m_terminal->withTerminal([](QzvSimTerminal &t) { return t.modules[5].params[1]; });
    EXPECT_EQ(m_doc.GetModule(5)->paramImage[1], actualParam);
    EXPECT_EQ(FormatModuleRecord(m_doc.GetModule(1)), unchanged1);
    EXPECT_EQ(FormatModuleRecord(m_doc.GetModule(6)), unchanged6);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_FALSE(g_pTerminalLink->IsOpen()) << "the link is closed after the comparison";
}

TEST_F(ActNomSimTest, ModuleThatCannotBeInsertedKeepsTheNominalOne)
{
    // The terminal reports a two-slot base plate in the last slot of a full terminal: there is no
    // slot for the part it covers.
    std::vector<FixtureModule> modules = {{202, 0, 0, 0, 0}};
    for (int slot = 1; slot < 48; ++slot)
        modules.push_back({10, 8, 1, 0, 0});
    m_path = WriteQzvFixture(modules, "actnomfull.qzv");
    ASSERT_TRUE(m_terminal->loadConfiguration(m_path));
    ASSERT_TRUE(m_doc.OnOpenDocument(m_path));
    const std::string nominal = FormatModuleRecord(m_doc.GetModule(47));
    m_terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[47].typeCode = 31;
        t.modules[47].inputs.resize(2);
        return 0;
    });
    const auto rows = compare([](CQZVActNomDlg *dlg) { dlg->findChild<QPushButton *>("1")->click(); });
    EXPECT_EQ(rows, (std::map<int, std::string>{{47, "Module codes differ"}}));
    ASSERT_NE(m_doc.GetModule(47), nullptr) << "the nominal module is not lost";
    EXPECT_EQ(FormatModuleRecord(m_doc.GetModule(47)), nominal);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("failed"), std::string::npos) << m_messages[0];
}

// A terminal with base plates, saved by the editor and read back by upload: the plates' sub-slots
// are terminal positions of their own, so every module after a plate keeps its slot.
class BasePlateSimTest : public ActNomSimTest
{
protected:
    static ModuleRecord *module(const char *line)
    {
        ModuleRecord *rec = ParseModuleRecord(line);
        FindCatalogModule(rec);
        return rec;
    }
    // Bus node, DI; a three-slot plate (DI left, DO right) at 2-4; a two-slot plate at 5 whose
    // sub-slot 6 holds a DI or stays empty; DO and DI after it.
    void buildTerminal(bool emptySubSlot, const std::string &name)
    {
        m_doc.DeleteContents();
        ASSERT_EQ(m_doc.InsertModule(0, module("202,0,0,0,0,-1,-1,\"\"")), 0);
        ASSERT_EQ(m_doc.InsertModule(1, module("10,8,1,0,0,-1,-1,\"\"")), 1);
        ModuleRecord *bp3 = module("30,0,0,0,0,-1,-1,\"\"");
        bp3->coveredSlots[1] = module("10,8,1,0,0,-1,-1,\"\"");
        bp3->coveredSlots[2] = module("20,0,0,8,1,-1,-1,\"\"");
        ASSERT_EQ(m_doc.InsertModule(2, bp3), 3);
        ModuleRecord *bp2 = module("31,2,1,0,0,-1,-1,\"\"");
        if (!emptySubSlot)
            bp2->coveredSlots[1] = module("10,8,1,0,0,-1,-1,\"\"");
        ASSERT_EQ(m_doc.InsertModule(5, bp2), 5);
        ASSERT_EQ(m_doc.InsertModule(7, module("20,0,0,8,1,-1,-1,\"\"")), 7);
        ASSERT_EQ(m_doc.InsertModule(8, module("10,8,1,0,0,-1,-1,\"\"")), 8);
        m_path = QDir(m_profile.path()).filePath(QString::fromStdString(name)).toStdString();
        ASSERT_TRUE(m_doc.OnSaveDocument(m_path));
        ASSERT_TRUE(m_terminal->loadConfiguration(m_path));
    }
    // The codes of slots 0-8 after a save while online (the document then holds the terminal).
    std::vector<int> uploadedCodes()
    {
        SetOnlineMode(true);
        EXPECT_TRUE(CQZVDocServices::instance().openTerminal());
        EXPECT_TRUE(m_doc.OnSaveDocument(QDir(m_profile.path()).filePath("online.qzv").toStdString()));
        g_pTerminalLink->Close();
        SetOnlineMode(false);
        std::vector<int> codes;
        for (int slot = 0; slot < 9; ++slot)
            codes.push_back(m_doc.GetModule(slot) ? m_doc.GetModule(slot)->typeCode : -1);
        return codes;
    }
};

TEST_F(BasePlateSimTest, ModulesAfterABasePlateKeepTheirSlots)
{
    buildTerminal(false, "plates.qzv");
    EXPECT_EQ(m_terminal->terminal().modules.size(), 9u) << "a position for every sub-slot";
    EXPECT_TRUE(compare([](CQZVActNomDlg *dlg) { dlg->reject(); }).empty());
    EXPECT_EQ(uploadedCodes(), (std::vector<int>{202, 10, 10, 30, 20, 31, 10, 20, 10}));
    const int *owner = GetSlotOwnerTable();
    EXPECT_EQ(owner[2], 3);
    EXPECT_EQ(owner[4], 3);
    EXPECT_EQ(owner[6], 5);
    EXPECT_EQ(owner[7], -1);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

TEST_F(BasePlateSimTest, AnEmptySubSlotStillTakesItsPosition)
{
    buildTerminal(true, "emptysub.qzv");
    // What the terminal names at the empty sub-slot is its own affair; no other slot may differ.
    const auto rows = compare([](CQZVActNomDlg *dlg) { dlg->reject(); });
    for (const auto &[slot, note] : rows)
        EXPECT_EQ(slot, 6) << note;
    const std::vector<int> codes = uploadedCodes();
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 6), (std::vector<int>{202, 10, 10, 30, 20, 31}));
    EXPECT_EQ(codes[7], 20);
    EXPECT_EQ(codes[8], 10);
    EXPECT_EQ(GetSlotOwnerTable()[6], 5);

    // The online picture: after a refresh the modules after the plate stand beside it, not in it.
    SetOnlineMode(true);
    ASSERT_TRUE(CQZVDocServices::instance().openTerminal());
    ASSERT_TRUE(m_doc.OnRefresh());
    g_pTerminalLink->Close();
    ASSERT_NE(m_doc.GetModule(7), nullptr);
    EXPECT_EQ(m_doc.GetModule(7)->typeCode, 20);
    CQZVGraphView view(&m_doc);
    view.resize(700, 200);
    view.viewport()->grab();
    const QImage image = view.viewport()->grab().toImage();
    const QString pngDir = qEnvironmentVariable("QZV_VIEWS_PNG_DIR");
    if (!pngDir.isEmpty())
        image.save(QDir(pngDir).filePath(QStringLiteral("online-baseplates.png")));
    EXPECT_EQ(GetSlotOwnerTable()[6], 5);
    EXPECT_EQ(GetSlotOwnerTable()[7], -1);
    SlotRect plate, next;
    ASSERT_TRUE(view.GetSlotRect(5, &plate));
    ASSERT_TRUE(view.GetSlotRect(7, &next));
    EXPECT_GE(next.left, plate.right) << "slot 7 is drawn inside the base plate";
    SetOnlineMode(false);
}

} // namespace
