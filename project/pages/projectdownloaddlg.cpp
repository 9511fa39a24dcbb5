/*
 * Edits the download options as check boxes that DoDataExchange copies to and from int members.
 * Stop and delete exclude each other, and autostart is barred while the run-mode page has its
 * start/stop input checked. That page can change at any time, so the rule is applied on activation
 * and again on OK.
 */
#include "project/pages/projectdownloaddlg.h"

#include "appservices/cisettings.h"
#include "ui/propertysheet.h"
#include "project/pages/projectrunmodedlg.h"

#include <QCheckBox>
#include <QVBoxLayout>

CProjectDownloadDlg::CProjectDownloadDlg()
    : CPropertyPage(330, QStringLiteral("Download"))
{
}

void CProjectDownloadDlg::OnInitDialog()
{
    auto make = [this](int id, const char *text) {
        auto *b = new QCheckBox(QString::fromLatin1(text), this);
        b->setObjectName(QString::number(id));
        return b;
    };
    m_newDriversBox = make(1048, "Download modified driver files");
    m_stopBox = make(1008, "Stop project before download");
    m_deleteBox = make(1136, "Delete project before download");
    m_sourcesBox = make(1047, "Download source files");
    m_autostartBox = make(1072, "Autostart after download");
    auto *layout = new QVBoxLayout(this);
    for (QCheckBox *b : {m_newDriversBox, m_stopBox, m_deleteBox, m_sourcesBox, m_autostartBox})
        layout->addWidget(b);
    layout->addStretch();
    // Deleting the project first needs the serial line.
    int method = 0;
    GetCiMethod(&method);
    if (method != 0) {
        // The member is cleared too, or a later load from it would tick the disabled box.
        m_deleteBefore = 0;
        m_deleteBox->setEnabled(false);
    }
    // Unticking the other box raises its signal with false, which does nothing, so the two
    // handlers cannot loop.
    connect(m_deleteBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_stopBox->setChecked(false);
    });
    connect(m_stopBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_deleteBox->setChecked(false);
    });
}

void CProjectDownloadDlg::applyStartStopRule()
{
    CPropertySheet *sheet = Sheet();
    // Relies on the run-mode page being page 0; with another page there the cast gives null and
    // autostart stays available.
    auto *runMode = sheet && sheet->PageCount() > 0 ? qobject_cast<CProjectRunmodeDlg *>(sheet->Page(0)) : nullptr;
    const bool startStop = runMode && runMode->IsStartStopInputChecked();
    if (m_autostartBox) {
        m_autostartBox->setEnabled(!startStop);
        if (startStop)
            m_autostartBox->setChecked(false);
    }
    if (startStop)
        m_autostart = 0;
}

bool CProjectDownloadDlg::OnSetActive()
{
    // The framework shows the members again on every activation after the first.
    if (m_activated)
        UpdateData(false);
    m_activated = true;
    // Comes after UpdateData, which could otherwise tick the autostart box again.
    applyStartStopRule();
    return CPropertyPage::OnSetActive();
}

void CProjectDownloadDlg::OnOK()
{
    // Unticks the box before the boxes are read into the members.
    applyStartStopRule();
    UpdateData(true);
}

bool CProjectDownloadDlg::DoDataExchange(bool save)
{
    struct Pair
    {
        QCheckBox *box;
        int *member;
    } pairs[] = {{m_newDriversBox, &m_newDrivers}, {m_stopBox, &m_stopBefore}, {m_deleteBox, &m_deleteBefore},
                 {m_sourcesBox, &m_sources}, {m_autostartBox, &m_autostart}};
    // Order matters on loading: with stop and delete both 1, ticking delete last unticks stop.
    for (const Pair &p : pairs) {
        if (save)
            *p.member = p.box->isChecked() ? 1 : 0;
        else
            p.box->setChecked(*p.member != 0);
    }
    return true;
}
