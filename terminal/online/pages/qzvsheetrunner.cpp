/*
 * Turns a sheet request into a running dialog. Each requested page kind becomes a page object
 * bound to the document, module slot and online flag; the pages are linked to each other, added to
 * a sheet and run modally. While the sheet runs, two document signals refill the matching
 * diagnosis and force pages. The register function plugs this runner, the online view and the two
 * modeless dialogs into the hook tables, so document and frame reach them through function
 * objects. It must run before a hook is used.
 */
#include "terminal/online/pages/qzvsheetrunner.h"

#include "terminal/online/pages/qzvaccesspage.h"
#include "terminal/online/pages/qzvconditionpage.h"
#include "terminal/online/pages/qzvdiagpage.h"
#include "terminal/online/pages/qzvforcepage.h"
#include "terminal/online/pages/qzvinfopage.h"
#include "terminal/online/pages/qzvkvrpage.h"
#include "terminal/online/pages/qzvmodulepage.h"
#include "terminal/online/pages/qzvonlineview.h"
#include "terminal/online/pages/qzvoutputvaluespage.h"
#include "terminal/online/pages/qzvparameterspage.h"
#include "terminal/online/pages/qzvpropertysheet.h"
#include "terminal/online/pages/qzvterminaldlg.h"
#include "terminal/online/pages/qzvtestpage.h"
#include "terminal/online/pages/qzvtracedlg.h"
#include "terminal/online/pages/qzvtracepage.h"

#include "terminal/online/pages/qzvpagesupport.h"

#include "platform/codepage.h"
#include "terminal/editor/qzvbitcodedlg.h"
#include "terminal/editor/qzvframeservices.h"
#include "terminal/editor/qzvhexdlg.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QApplication>

#include <memory>
#include <vector>

// The caller owns the returned page. The document, slot and online flag are filled in after the
// switch because the constructors do not take them, so a new kind needs only its own case.
CQZVPropertyPage *CreateSheetPage(QZVPage kind, CQZVKonfDoc &doc, const QZVSheetRequest &request)
{
    CQZVPropertyPage *page = nullptr;
    switch (kind) {
    case QZVPage::Module:
        page = new CQZVModulePage;
        break;
    case QZVPage::Diagnosis:
        page = new CQZVDiagPage;
        break;
    case QZVPage::Condition:
        page = new CQZVConditionPage;
        break;
    case QZVPage::Info:
        page = new CQZVInfoPage;
        break;
    case QZVPage::Test:
        page = new CQZVTestPage;
        break;
    case QZVPage::Access:
        page = new CQZVAccessPage;
        break;
    case QZVPage::Parameters: {
        // Without a module slot the page gets its own title, text 4073; with one it gets an empty
        // string.
        auto *parameters = new CQZVParametersPage(request.slot < 0 ? PageQText(4073) : QString());
        // The bus node catalogue counts only for an offline request without a slot. With slot 3,
        // or online, the source is -1.
        parameters->m_nCatalogSource = request.slot < 0 && !request.online ? request.busNodeCatalog : -1;
        page = parameters;
        break;
    }
    case QZVPage::Trace:
        page = new CQZVTracePage;
        break;
    case QZVPage::Force:
        page = new CQZVForcePage;
        break;
    case QZVPage::Kvr:
        page = new CQZVKVRPage;
        break;
    case QZVPage::Idle:
        page = new CQZVIdlePage;
        break;
    case QZVPage::FailSafe:
        page = new CQZVFailPage;
        break;
    default:
        return nullptr;
    }
    page->m_pDoc = &doc;
    page->m_nModuleIndex = request.slot;
    page->m_bOnline = request.online ? 1 : 0;
    return page;
}

int RunTerminalPropertySheet(CQZVKonfDoc &doc, const QZVSheetRequest &request)
{
    std::vector<std::unique_ptr<CQZVPropertyPage>> pages;
    int start = 0;
    for (std::size_t i = 0; i < request.pages.size(); ++i) {
        CQZVPropertyPage *page = CreateSheetPage(request.pages[i], doc, request);
        if (!page)
            continue;
        // Kinds that yield no page are skipped, so the start index is counted in pages made. With
        // three requested kinds, the second unknown and startPage 2, the third page lands at index
        // 1 and start becomes 1.
        if (int(i) == request.startPage)
            start = int(pages.size());
        pages.emplace_back(page);
    }
    // A request that yields no page at all shows no sheet and returns -1.
    if (pages.empty())
        return -1;
    // The force, idle and fail-safe pages see the parameters page's edits before they are applied.
    std::uint8_t *parameterImage = nullptr;
    for (auto &page : pages) {
        // The pointer comes from the parameters page, which stays in the vector until the sheet
        // has run. It stays null without such a page or without a module slot. A separate pass
        // over all pages makes the link independent of their order in the request.
        if (auto *parameters = qobject_cast<CQZVParametersPage *>(page.get()); parameters && request.slot >= 0)
            parameterImage = parameters->ImageCopy();
    }
    for (auto &page : pages) {
        if (auto *force = qobject_cast<CQZVForcePage *>(page.get()))
            force->m_pParamImage = parameterImage;
        else if (auto *values = qobject_cast<CQZVOutputValuesPage *>(page.get()))
            values->m_pParamImage = parameterImage;
    }
    CQZVPropertySheet sheet(plat::fromAnsi(request.caption), QApplication::activeWindow(), start);
    sheet.m_bShowRefresh = request.online ? 1 : 0;
    for (auto &page : pages)
        sheet.AddPage(page.get());
    // The periodic refresh's merge refills the open diagnosis page of the changed module.
    QObject::connect(&doc, &CQZVKonfDoc::diagnosisChanged, &sheet, [&pages](int slot) {
        // The lambda refers to the local page vector. The local sheet is the connection's context
        // object, so the connection ends with the sheet and cannot reach the vector afterwards.
        for (auto &page : pages) {
            if (auto *diag = qobject_cast<CQZVDiagPage *>(page.get()); diag && diag->m_nModuleIndex == slot)
                diag->FillDiagnosis();
        }
    });
    // ... and the open force page's actual values.
    QObject::connect(&doc, &CQZVKonfDoc::forceValuesChanged, &sheet, [&pages](int slot) {
        // Filtered by slot like the diagnosis refill, since the signal can name a module other
        // than the one this sheet shows.
        for (auto &page : pages) {
            if (auto *force = qobject_cast<CQZVForcePage *>(page.get()); force && force->m_nModuleIndex == slot)
                force->RefreshChannels(1);
        }
    });
    const int result = sheet.DoModal();
    // The pages go before the sheet (they were its children only while it ran).
    return result;
}

void RegisterTerminalPageServices()
{
    // The hook has no use for the sheet's result, so a -1 for an empty request is dropped here.
    CQZVDocServices::instance().runPropertySheet = [](CQZVKonfDoc &doc, const QZVSheetRequest &request) {
        RunTerminalPropertySheet(doc, request);
    };
    CQZVFrameServices &frame = CQZVFrameServices::instance();
    frame.createOnlineView = [](CQZVKonfDoc &doc, QWidget *parent) -> QWidget * {
        return new CQZVOnlineView(&doc, parent);
    };
    CQZVDocServices::instance().showTerminalDialog = [](CQZVKonfDoc &) {
        CQZVTerminalDlg::Open(QApplication::activeWindow());
    };
    RegisterTraceDialog();
    frame.closeOnlineWindows = [] {
        CQZVTerminalDlg::CloseOpen();
        CQZVTraceDlg::CloseOpen();
        // The sheet's own dialogs go first, then the sheet, as Cancel would.
        CQZVBitcodeDlg::EndActive(3);
        CQZVHexDlg::EndActive(3);
        // The return value tells only about the property sheet; whether a terminal or trace dialog
        // was closed is not reported.
        return CQZVPropertySheet::CloseOpenSheet();
    };
}
