#pragma once
// The first page of every module sheet: what the module is, and offline its variant, its IW and
// OW start offsets and its comment.

#include "terminal/online/pages/qzvpropertysheet.h"

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
struct ModuleRecord;

class CQZVModulePage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVModulePage(QWidget *parent = nullptr);

    int m_bModified = 0;
    int m_nIwOffset = -1;
    int m_nOwOffset = -1;
    std::string m_strComment;

    bool OnSetActive() override;
    bool OnApply() override;
    void OnReset() override;
    // The variant chosen in the combo box (index from 0).
    void OnVariantChange(int index);
    // Runs the initialisation again (after a variant change).
    void Reinit() override;

    // The information text as the page shows it.
    std::string InfoText() const;

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;
    bool DoDataExchange(bool save) override;

private:
    ModuleRecord *record() const;
    void loadFromRecord();
    bool exchangeOffset(bool save, QLineEdit *edit, int words, int *offset, bool inputs);

    QComboBox *m_variant = nullptr;
    QLineEdit *m_iw = nullptr;
    QLineEdit *m_ow = nullptr;
    QLineEdit *m_comment = nullptr;
    QLabel *m_type = nullptr;
    QPlainTextEdit *m_info = nullptr;
    bool m_filling = false;
};
