/*
 * Shows what a module is and lets its offsets and comment be edited offline. These values travel
 * in steps: loadFromRecord copies them from the record to the members, DoDataExchange moves them
 * between members and fields with checks on the way back, and OnApply writes them to the record.
 * The variant takes a shorter path, as OnVariantChange hands it to the document at once, presses
 * Apply and has the sheet's created pages start again. Online the fields are disabled and
 * DoDataExchange leaves them alone.
 */
#include "terminal/online/pages/qzvmodulepage.h"

#include "terminal/online/pages/qzvpagesupport.h"

#include "platform/codepage.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CQZVModulePage::CQZVModulePage(QWidget *parent)
    : CQZVPropertyPage(612, QStringLiteral("Module"), parent)
{
}

ModuleRecord *CQZVModulePage::record() const
{
    return m_pDoc ? m_pDoc->GetModule(m_nModuleIndex) : nullptr;
}

void CQZVModulePage::loadFromRecord()
{
    const ModuleRecord *rec = record();
    if (!rec)
        return;
    // -1 stands for a side without words, whose start offset has no meaning.
    m_nIwOffset = rec->iwWords > 0 ? rec->iwStart : -1;
    m_nOwOffset = rec->owWords > 0 ? rec->owStart : -1;
    m_strComment = rec->comment;
    m_bModified = 0;
}

void CQZVModulePage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_type = new QLabel(this);
    m_type->setObjectName(QStringLiteral("1018"));
    m_type->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Type:"), m_type);
    m_variant = new QComboBox(this);
    m_variant->setObjectName(QStringLiteral("1016"));
    form->addRow(QStringLiteral("Setting:"), m_variant);
    layout->addLayout(form);
    m_info = new QPlainTextEdit(this);
    m_info->setObjectName(QStringLiteral("1019"));
    m_info->setReadOnly(true);
    layout->addWidget(m_info, 1);
    auto *lower = new QFormLayout;
    m_iw = new QLineEdit(this);
    m_iw->setObjectName(QStringLiteral("1021"));
    m_ow = new QLineEdit(this);
    m_ow->setObjectName(QStringLiteral("1022"));
    m_comment = new QLineEdit(this);
    m_comment->setObjectName(QStringLiteral("1020"));
    m_comment->setMaxLength(31);
    lower->addRow(QStringLiteral("Offset IW:"), m_iw);
    lower->addRow(QStringLiteral("Offset OW:"), m_ow);
    lower->addRow(QStringLiteral("Comment:"), m_comment);
    layout->addLayout(lower);
    for (QLineEdit *edit : {m_iw, m_ow, m_comment}) {
        // m_bModified lets OnApply write to the record, while SetModified reports the change to
        // the page's base class. Qt sends textEdited for typing, not for setText.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (m_filling)
                return;
            m_bModified = 1;
            SetModified(true);
        });
    }
    connect(m_variant, &QComboBox::activated, this, &CQZVModulePage::OnVariantChange);
    if (!record()) {
        EndAtInit();
        return;
    }
    if (!m_bOnline)
        loadFromRecord();
}

// Reinit calls this again after the exchange, which online returns before touching the fields.
void CQZVModulePage::OnAfterInit()
{
    if (m_bOnline) {
        m_iw->setEnabled(false);
        m_ow->setEnabled(false);
        m_comment->setEnabled(false);
    }
}

// The order matters: record to members, members to fields, then OnSetActive for the type, the
// variant list and the information text, which it reads straight from the record. A page that was
// never created has no widgets to fill; if the record is gone, the sheet is closed.
void CQZVModulePage::Reinit()
{
    if (!IsCreated())
        return;
    if (!record()) {
        EndSheet(-1);
        return;
    }
    if (!m_bOnline)
        loadFromRecord();
    DoDataExchange(false);
    OnAfterInit();
    OnSetActive();
}

// Moves one start offset between its field and its member. On a refused value the member keeps its
// old number, the field gets the focus and the result is false.
bool CQZVModulePage::exchangeOffset(bool save, QLineEdit *edit, int words, int *offset, bool inputs)
{
    // A side without words shows a dash in a disabled field; saving passes over it, so the dash is
    // never parsed as a number.
    if (words <= 0) {
        if (!save) {
            edit->setEnabled(false);
            edit->setText(QStringLiteral("-"));
        }
        return true;
    }
    if (!save) {
        edit->setEnabled(true);
        edit->setText(QString::number(*offset));
        return true;
    }
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    // The last word must still lie below 256: with 4 words the highest start is 252, covering 252
    // to 255.
    const int highest = 256 - words;
    if (!ok || value < 0 || value > highest) {
        PageMessage(PageFormat("Please enter an integer between %d and %d.", {0, highest}), QZVMsg::IconExclamation);
        edit->setFocus();
        return false;
    }
    // The module's own range is no collision.
    int other = inputs ? m_pDoc->FindInputCollision(-1, value, words) : m_pDoc->FindOutputCollision(-1, value, words);
    // The search names just one module. If that is this one, another module may still overlap, so
    // the search is repeated with this module's index.
    if (other == m_nModuleIndex)
        other = inputs ? m_pDoc->FindInputCollision(m_nModuleIndex, value, words)
                       : m_pDoc->FindOutputCollision(m_nModuleIndex, value, words);
    if (other != -1) {
        PageMessage(PageText(inputs ? 4045 : 4046, {other}), QZVMsg::IconExclamation);
        edit->setFocus();
        return false;
    }
    *offset = value;
    return true;
}

bool CQZVModulePage::DoDataExchange(bool save)
{
    const ModuleRecord *rec = record();
    if (m_bOnline || !rec)
        return true;
    m_filling = !save;
    // When the input offset is refused, the output offset is not looked at, so one message appears
    // at a time. If only the output offset is refused, m_nIwOffset already has its new value, but
    // the record is written only in OnApply.
    bool ok = exchangeOffset(save, m_iw, rec->iwWords, &m_nIwOffset, true)
        && exchangeOffset(save, m_ow, rec->owWords, &m_nOwOffset, false);
    if (ok) {
        if (save)
            m_strComment = plat::toAnsi(m_comment->text().left(31));
        else
            m_comment->setText(plat::fromAnsi(m_strComment));
    }
    m_filling = false;
    return ok;
}

// Lines end in CR LF here; OnSetActive turns them into plain LF for the text widget.
std::string CQZVModulePage::InfoText() const
{
    const ModuleRecord *rec = record();
    if (!rec)
        return {};
    const int n = rec->catalogIndex;
    std::string out;
    if (rec->subcode != 0)
        out += PageText(4100, {rec->typeCode, rec->subcode, rec->typeCode, rec->subcode});
    else
        out += PageText(4060, {rec->typeCode, rec->typeCode});
    out += rec->inputCount > 0 ? PageText(4061, {rec->inputCount, rec->inputBits}) : PageText(4063);
    out += rec->outputCount > 0 ? PageText(4062, {rec->outputCount, rec->outputBits}) : PageText(4064);
    const std::pair<unsigned, std::string> catalogue[] = {{4111, GetModulePartNumber(n)},
                                                          {4101, GetModuleOrderCode(n)},
                                                          {4102, GetModuleOrderText(n)},
                                                          {4110, GetModuleDescription(n)}};
    for (const auto &[id, text] : catalogue) {
        if (!text.empty())
            out += PageText(id, {text});
    }
    if (m_bOnline && rec->typeCode >= 202 && rec->typeCode <= 245) {
        out += PageFormat("DIL1: $%X\r\n", {static_cast<long long>(rec->dil1)});
        out += PageFormat("DIL2: $%X\r\n", {static_cast<long long>(rec->dil2)});
    }
    // The unsigned conversion keeps a number with its top bit set from showing as negative: -1
    // prints as 4294967295.
    out += PageText(4065, {static_cast<long long>(std::uint32_t(rec->serialNumber))});
    out += PageText(4066, {rec->revision});
    // Entries count from 1 and the first missing one ends the list; one without a supplement is
    // skipped but does not end it.
    for (int k = 1;; ++k) {
        const auto info = GetModuleInfoString(n, k);
        if (!info)
            break;
        if (!info->supplement.empty())
            out += info->label + ": " + info->supplement + "\r\n";
    }
    return out;
}

bool CQZVModulePage::OnSetActive()
{
    CQZVPropertyPage::OnSetActive();
    const ModuleRecord *rec = record();
    if (!rec)
        return true;
    std::string type = GetModuleText(rec->catalogIndex);
    // Online a module the catalogue has no text for is named by the terminal's own texts, if there
    // are any.
    if (m_bOnline && type.empty()) {
        type = rec->terminalTypeText;
        if (!type.empty() && rec->terminalModuleText[0])
            type += std::string(" - ") + rec->terminalModuleText;
    }
    m_type->setText(plat::fromAnsi(type.empty() ? "?" : type));
    m_variant->clear();
    // Variants count from 1 and the combo box from 0, so variant 3 sits at index 2. An empty name
    // ends the list, whereas "-" is a real entry with a text of its own.
    for (int v = 1;; ++v) {
        const std::string name = GetModuleVariantName(rec->catalogIndex, v);
        if (name.empty())
            break;
        m_variant->addItem(name == "-" ? PageQText(4059) : plat::fromAnsi(name));
    }
    // Variant 0 gives index -1, which leaves nothing selected. Setting the index in code does not
    // send activated, so OnVariantChange is not called from here.
    m_variant->setCurrentIndex(rec->variant - 1);
    m_variant->setEnabled(!(rec->typeCode == 195 || m_bOnline));
    QString info = plat::fromAnsi(InfoText());
    info.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_info->setPlainText(info);
    return true;
}

void CQZVModulePage::OnVariantChange(int index)
{
    const ModuleRecord *rec = record();
    if (!rec || index < 0 || index + 1 == rec->variant || m_bOnline)
        return;
    m_pDoc->SetModuleVariant(m_nModuleIndex, index + 1);
    // The record is read again for the new variant's offsets. The fields get them before Apply is
    // pressed, so that an exchange during Apply does not meet the old ones.
    if (const ModuleRecord *now = record()) {
        m_filling = true;
        m_iw->setText(QString::number(now->iwStart));
        m_ow->setText(QString::number(now->owStart));
        m_filling = false;
    }
    auto *sheet = qobject_cast<CQZVPropertySheet *>(Sheet());
    if (sheet)
        sheet->PressApply();
    // Every page shows the module in its new variant.
    for (int i = 0; sheet && i < sheet->PageCount(); ++i) {
        if (auto *page = qobject_cast<CQZVPropertyPage *>(sheet->Page(i)); page && page->IsCreated())
            page->Reinit();
    }
}

// The word counts are tested so that the -1 of a side without words never gets into the record.
bool CQZVModulePage::OnApply()
{
    ModuleRecord *rec = record();
    if (m_bModified && !m_bOnline && rec) {
        if (rec->iwWords > 0)
            rec->iwStart = m_nIwOffset;
        if (rec->owWords > 0)
            rec->owStart = m_nOwOffset;
        SetModuleComment(rec, m_strComment);
        m_pDoc->SetModifiedFlag(true);
        m_pDoc->UpdateAllViews();
    }
    m_bModified = 0;
    return CQZVPropertyPage::OnApply();
}

// Puts the record's values back into members and fields; without an edit there is nothing to
// restore.
void CQZVModulePage::OnReset()
{
    if (m_bModified && !m_bOnline) {
        loadFromRecord();
        DoDataExchange(false);
        SetModified(false);
    }
    m_bModified = 0;
}
