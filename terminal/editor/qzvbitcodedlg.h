#pragma once
// Dialog 533 "Bitcode": a parameter whose bits each have their own meaning, one check-box row per
// named bit. While it is open a process-wide pointer names it, so that the editor frame can end it.

#include <QDialog>
#include <cstdint>

class QTreeWidget;
struct ParamItem;

class CQZVBitcodeDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CQZVBitcodeDlg(QWidget *parent = nullptr);
    ~CQZVBitcodeDlg() override;

    // The open dialog, or null.
    static CQZVBitcodeDlg *Active();
    // Ends the open dialog with result (the editor frame gives up the connection with 3); false
    // when none is open.
    static bool EndActive(int result);

    // Without an item the dialog ends at once with -1.
    int exec() override;

    const ParamItem *m_item = nullptr;
    std::uint32_t m_value = 0; // bit b stands for bit b modulo 32
    int m_slot = -1;           // -1: a system parameter

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();

    QTreeWidget *m_list = nullptr;
    bool m_initialised = false;
};
