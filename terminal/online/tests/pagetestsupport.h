#pragma once
// Test support for the pages and dialogs that run against the simulated terminal through the
// real terminal link: the closer of the logs failed exchanges leave open, going online, and a
// page added to a sheet.

#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/online/pages/qzvpropertysheet.h"
#include "terminal/online/tests/onlinetestsupport.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

// A failed exchange leaves its log open: this closes it, counts it and keeps its lines.
class FailureLogCloser
{
public:
    FailureLogCloser();

    int count = 0;
    std::string lines;

private:
    QTimer m_timer;
};

// Starts a simulator of the terminal, opens the terminal link to it online (over UDP, or over its
// pseudo-terminal as a serial line) and reads the terminal into the document.
::testing::AssertionResult GoOnlineWith(std::unique_ptr<qzvsim::TerminalSimulator> &sim,
                                        const std::shared_ptr<qzvsim::QzvModelTerminal> &terminal,
                                        CQZVKonfDoc &doc, bool serial = false);

// Sets the module catalogue of the source tree's resources; false when it cannot be read.
bool LoadSourceCatalog();

// A page of the module in slot added to a sheet that is prepared (its start page built and read)
// but not run; pages owns it.
template <class Page>
Page *AddPreparedPage(CQZVPropertySheet &sheet, CQZVKonfDoc &doc, int slot, bool online,
                      std::vector<std::unique_ptr<CQZVPropertyPage>> &pages)
{
    auto *page = new Page;
    pages.emplace_back(page);
    page->m_pDoc = &doc;
    page->m_nModuleIndex = slot;
    page->m_bOnline = online ? 1 : 0;
    sheet.m_bShowRefresh = online;
    sheet.AddPage(page);
    sheet.Prepare();
    return page;
}

// Pages and dialogs against a simulated terminal: the program's strings, a user profile of its own,
// the access library and the online services, the messages shown recorded (each answered with
// answer) and the logs of failed exchanges closed. Offline again and the terminal link closed at
// the end.
class OnlinePagesTest : public ::testing::Test
{
protected:
    // The program side; then the terminal with its modules (written to a .qzv file of that name).
    ::testing::AssertionResult setUpTerminal(const std::vector<FixtureModule> &modules, const std::string &name);
    void TearDown() override;

    template <class Page>
    Page *openPage(CQZVPropertySheet &sheet, int slot, bool online = true)
    {
        return AddPreparedPage<Page>(sheet, doc, slot, online, m_pages);
    }

    QTemporaryDir m_profile;
    std::shared_ptr<qzvsim::QzvModelTerminal> terminal;
    std::unique_ptr<qzvsim::TerminalSimulator> sim;
    CQZVKonfDoc doc;
    std::vector<std::string> messages;
    int answer = QZVMsg::IdOk;
    std::vector<std::unique_ptr<CQZVPropertyPage>> m_pages;
    std::unique_ptr<FailureLogCloser> m_logCloser;
};
