/*
 * Shows the terminal's eight-byte diagnosis block as a symbol, eight lamps and an error line. The
 * page starts with the block kept in the document's online mirror, draws it, and then reads a
 * fresh one from the terminal. A successful read goes into the mirror and the page's own copy and
 * updates the document's views; a failed read leaves the old block on display. The lamp pictures
 * and the error line come from static functions that need no page.
 */
#include "terminal/online/pages/qzvtestpage.h"

#include "terminal/online/pages/qzvdiagpage.h"
#include "terminal/online/pages/qzvonlinemirror.h"
#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/qzvuploadengine.h"

#include "platform/codepage.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// One indicator: lamp at the left, label 18 pixels to its right; grey and embossed when off.
class CQZVLamp : public QWidget
{
public:
    // The number serves twice: as the object name and, when painting, as the number of the label
    // text.
    CQZVLamp(int id, QWidget *parent)
        : QWidget(parent)
        , m_id(id)
    {
        setObjectName(QString::number(id));
        setMinimumSize(140, 18);
    }
    void setImage(int image)
    {
        m_image = image;
        update();
    }
    int image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, (height() - 16) / 2, QZVPageImages::Lamp(m_image));
        const QRect text(18, 0, width() - 18, height());
        const QString label = PageQText(unsigned(m_id));
        // Picture 12 is the off state. The label is drawn twice for it, a light copy one pixel
        // down and right under the disabled colour, which gives the embossed look.
        if (m_image == 12) {
            p.setPen(palette().color(QPalette::Light));
            p.drawText(text.translated(1, 1), Qt::AlignVCenter | Qt::AlignLeft, label);
            p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        } else {
            p.setPen(palette().color(QPalette::ButtonText));
        }
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, label);
    }

private:
    int m_id;
    int m_image = 12;
};

} // namespace

CQZVTestPage::CQZVTestPage(QWidget *parent)
    : CQZVPropertyPage(604, QStringLiteral("System Status"), parent)
{
}

// Bits 0 to 3 light up with picture 10, bits 4 to 7 with picture 0. For 0x21, bit 0 gives 10, bit
// 5 gives 0 and the other six give 12.
int CQZVTestPage::LampImage(int bit, std::uint8_t faultBits)
{
    if (faultBits == 0 || !((faultBits >> bit) & 1))
        return 12;
    return bit < 4 ? 10 : 0;
}

// Byte 2 is the error number; the low six bits of byte 1 go into text 4044, so 0x45 there counts
// as 5. Error number 0 shows the given text alone, or "No error".
std::string CQZVTestPage::ErrorLine(const std::uint8_t block[8], const std::string &errorText)
{
    const int e = block[2];
    const int m = block[1] & 0x3F;
    if (e != 0)
        return PageFormat("%d - %s (%s)", {e, errorText.empty() ? std::string("?") : errorText, PageText(4044, {m})});
    return errorText.empty() ? std::string("No error") : errorText;
}

void CQZVTestPage::OnInitDialog()
{
    // The mirror's block lets the page show something before the first exchange with the terminal.
    if (m_pDoc)
        std::memcpy(m_block, CQZVOnlineMirror::Of(*m_pDoc).m_systemDiagnosis, sizeof m_block);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("1023"));
    m_symbol->setFixedSize(32, 32);
    top->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *groups = new QHBoxLayout;
    for (int half = 0; half < 2; ++half) {
        auto *box = new QGroupBox(half == 0 ? QStringLiteral("Source") : QStringLiteral("Type"), this);
        auto *column = new QVBoxLayout(box);
        for (int i = 0; i < 4; ++i) {
            auto *lamp = new CQZVLamp(1000 + half * 4 + i, box);
            // The index must equal the bit number, as showBlock pairs lamp and bit by it. The
            // names run from 1000 to 1007 in the same order.
            m_lamps[half * 4 + i] = lamp;
            column->addWidget(lamp);
        }
        groups->addWidget(box);
    }
    top->addLayout(groups, 1);
    layout->addLayout(top);
    layout->addLayout(CreateErrorTraceRow(this, m_error, m_trace));
    connect(m_trace, &QPushButton::clicked, this, &CQZVTestPage::OnTrace);
    layout->addStretch(1);
    if (!m_pDoc)
        EndAtInit();
}

// The stored block is drawn first so that the page is not blank while the terminal is read. A page
// already ended, as happens without a document, does not start an exchange.
void CQZVTestPage::OnAfterInit()
{
    showBlock();
    if (!IsEnded())
        OnRefresh();
}

void CQZVTestPage::showBlock()
{
    m_symbol->setPixmap(QZVPageImages::Large(m_block[0] ? 2 : 0));
    // The cast holds because OnInitDialog puts nothing but lamps into the array; it must have run
    // before.
    for (int bit = 0; bit < 8; ++bit)
        static_cast<CQZVLamp *>(m_lamps[bit])->setImage(LampImage(bit, m_block[0]));
    const int e = m_block[2];
    // The callback draws the block again, so the error line can be completed after this call has
    // returned.
    std::string text = ErrorTextOnce(e, this, [this] { showBlock(); });
    m_error->setText(plat::fromAnsi(ErrorLine(m_block, text)));
}

void CQZVTestPage::OnRefresh()
{
    if (!m_pDoc)
        return;
    ForgetErrorTextRequests();
    // Read into a local block first, so that a failed upload leaves the mirror and the page
    // untouched.
    std::uint8_t block[8];
    if (RunPageUpload(this, 0x20, -1, {},
                      [&](CQZVUploadEngine &e) { std::memcpy(block, e.m_systemDiagnosis, sizeof block); })) {
        std::memcpy(CQZVOnlineMirror::Of(*m_pDoc).m_systemDiagnosis, block, sizeof block);
        std::memcpy(m_block, block, sizeof block);
        m_pDoc->UpdateAllViews();
    }
    // Runs after a failure too and then shows the previous block again.
    showBlock();
}

void CQZVTestPage::OnTrace()
{
    OpenTraceFromPage(this);
}
