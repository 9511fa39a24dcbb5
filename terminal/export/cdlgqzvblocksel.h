#pragma once
// "QZV block selection": which of several candidate blocks of an existing file the terminal is
// merged into (L5K generic Ethernet modules, or STEP 7 master systems with the terminal's device).

#include <QDialog>

#include <cstdint>
#include <vector>

class QComboBox;
struct L5kModuleBlock;
struct S7CfgRecord;

class CDlgQZVBlocksel : public QDialog
{
    Q_OBJECT

public:
    CDlgQZVBlocksel(const std::vector<L5kModuleBlock> *blocks, std::uint32_t preselectAddress, QWidget *parent = nullptr);
    CDlgQZVBlocksel(const std::vector<S7CfgRecord> *records, QWidget *parent = nullptr);

    QComboBox *List() const { return m_list; }
    // The index chosen on OK; -1 until then.
    int m_selected = -1;

    void accept() override;

private:
    void build();
    void OnInitDialog();

    const std::vector<L5kModuleBlock> *m_blocks = nullptr;
    const std::vector<S7CfgRecord> *m_records = nullptr;
    QComboBox *m_list = nullptr;
    std::uint32_t m_preselectAddress = 0;
};
