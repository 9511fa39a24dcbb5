/*
 * Turns one parameter value into a list of check boxes and, on OK, folds the ticks back into the
 * value. The caller sets m_item, m_value and m_slot before exec(). The first show event fills the
 * list and registers the dialog in s_activeBitcodeDlg, through which Active() and EndActive()
 * reach it. accept() writes into m_value, so a cancelled dialog leaves it as it was.
 */
#include "terminal/editor/qzvbitcodedlg.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <strings.h>

namespace {
CQZVBitcodeDlg *s_activeBitcodeDlg = nullptr;

constexpr unsigned kStrOutputLabel = 4012; // "O%d"
constexpr unsigned kStrInputLabel = 4013;  // "I%d"
constexpr unsigned kStrParameter = 4035;

// The loaded string itself is the format, so it must take one int. Results beyond 63 characters
// are cut off.
std::string formatInt(unsigned id, int value)
{
    std::string format = plat::LoadString(id);
    char buf[64];
    std::snprintf(buf, sizeof buf, format.c_str(), value);
    return buf;
}
} // namespace

CQZVBitcodeDlg::CQZVBitcodeDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("533"));
    setWindowTitle(QStringLiteral("Bitcode"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("2018"));
    m_list->setColumnCount(1);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CQZVBitcodeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CQZVBitcodeDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

CQZVBitcodeDlg::~CQZVBitcodeDlg()
{
    // Compared first, so that destroying one dialog does not clear the pointer of another.
    if (s_activeBitcodeDlg == this)
        s_activeBitcodeDlg = nullptr;
}

CQZVBitcodeDlg *CQZVBitcodeDlg::Active()
{
    return s_activeBitcodeDlg;
}

bool CQZVBitcodeDlg::EndActive(int result)
{
    if (!s_activeBitcodeDlg)
        return false;
    s_activeBitcodeDlg->done(result);
    return true;
}

int CQZVBitcodeDlg::exec()
{
    if (!m_item) {
        s_activeBitcodeDlg = this;
        setResult(-1);
        s_activeBitcodeDlg = nullptr;
        return -1;
    }
    return QDialog::exec();
}

void CQZVBitcodeDlg::showEvent(QShowEvent *event)
{
    // Filling the list again on a later show would throw away ticks the user has already changed.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CQZVBitcodeDlg::OnInitDialog()
{
    s_activeBitcodeDlg = this;
    m_list->setHeaderLabels({plat::fromAnsi(plat::LoadString(kStrParameter))});
    if (!m_item)
        return;

    const std::string name = GetParamText(0, m_item->number);
    std::string title;
    // Channels below 64 are outputs and those from 128 inputs, counted from 0 again: channel 3
    // gives "O3: name", channel 130 gives "I2: name", channel 70 the name alone.
    if (m_item->channel < 64)
        title = formatInt(kStrOutputLabel, m_item->channel) + ": " + name;
    else if (m_item->channel >= 128)
        title = formatInt(kStrInputLabel, m_item->channel - 128) + ": " + name;
    else
        title = name;
    setWindowTitle(plat::fromAnsi(title));

    const char letter = m_slot == -1 ? 'S' : 0;
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (int b = 0; b < m_item->bitWidth; ++b) {
        const std::string text = GetParamValueText(letter, m_item->number, b);
        // Bits without a row are not touched by accept() and keep their value.
        if (text.empty() || strcasecmp(text.c_str(), "#") == 0)
            continue;
        auto *row = new QTreeWidgetItem(m_list, {plat::fromAnsi(text)});
        // Skipped bits make row index and bit number differ, so the row carries its bit number.
        row->setData(0, Qt::UserRole, b);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(0, (m_value >> (b & 31)) & 1u ? Qt::Checked : Qt::Unchecked);
    }
    m_list->setUpdatesEnabled(true);
    m_list->resizeColumnToContents(0);
}

void CQZVBitcodeDlg::accept()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_list->topLevelItem(i);
        // The same modulo 32 as in OnInitDialog(). With m_value 5, bit 0 cleared and bit 1 ticked,
        // the result is 6; bit 2 stays set.
        const std::uint32_t mask = 1u << (row->data(0, Qt::UserRole).toInt() & 31);
        if (row->checkState(0) == Qt::Checked)
            m_value |= mask;
        else
            m_value &= ~mask;
    }
    QDialog::accept();
}
