/*
 * Lets the user pick one entry from a list of module blocks or of master system records. Each
 * constructor sets one of the two source pointers, and build creates the widgets and fills the
 * list from whichever is set. Entries keep the order of the source vector, so the index stored on
 * OK is also the index into that vector. The vectors stay the caller's and are read only during
 * construction.
 */
#include "terminal/export/cdlgqzvblocksel.h"

#include "terminal/export/l5kmoduleblock.h"
#include "terminal/export/s7cfgrecord.h"

#include "appservices/texthelpers.h"
#include "platform/codepage.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

CDlgQZVBlocksel::CDlgQZVBlocksel(const std::vector<L5kModuleBlock> *blocks, std::uint32_t preselectAddress, QWidget *parent)
    : QDialog(parent)
    , m_blocks(blocks)
    , m_preselectAddress(preselectAddress)
{
    build();
}

CDlgQZVBlocksel::CDlgQZVBlocksel(const std::vector<S7CfgRecord> *records, QWidget *parent)
    : QDialog(parent)
    , m_records(records)
{
    build();
}

void CDlgQZVBlocksel::build()
{
    setWindowTitle(QStringLiteral("QZV block selection"));
    auto *layout = new QVBoxLayout(this);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("2075"));
    m_list->setMinimumWidth(320);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    // Comes last because it fills m_list, which has to exist by then.
    OnInitDialog();
}

void CDlgQZVBlocksel::OnInitDialog()
{
    int initial = -1;
    if (m_blocks) {
        for (std::size_t i = 0; i < m_blocks->size(); ++i) {
            const L5kModule &module = (*m_blocks)[i].module;
            const std::uint32_t address = module.GetNodeAddress();
            // Address 0 means no preselection, and the first match wins: with addresses A, B, B
            // and B wanted, index 1 is chosen.
            if (initial < 0 && m_preselectAddress != 0 && address == m_preselectAddress)
                initial = int(i);
            m_list->addItem(plat::fromAnsi(module.GetName() + " (" + FormatIpAddress(address) + ")"));
        }
    } else if (m_records) {
        for (const S7CfgRecord &record : *m_records)
            m_list->addItem(plat::fromAnsi(record.GetMasterSystemText()));
    }
    // Without a match the first entry is selected; an empty list stays at index -1.
    m_list->setCurrentIndex(initial >= 0 ? initial : 0);
}

// Stores the choice before the base class closes the dialog. After Cancel m_selected keeps its -1.
void CDlgQZVBlocksel::accept()
{
    m_selected = m_list->currentIndex();
    QDialog::accept();
}
