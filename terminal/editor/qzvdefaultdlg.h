#pragma once
// Dialog 535 "Default Settings": which parts of the configuration to reset (or, with its caption
// and prompt replaced and the mapping box hidden, to download).

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;

class CQZVDefaultDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CQZVDefaultDlg(QWidget *parent = nullptr);

    bool m_parameters = true;
    bool m_mapping = true;
    bool m_idleFailSafe = true;
    bool m_systemSettings = true;
    bool m_hideMapping = false;
    std::string m_caption; // Windows-1252; empty keeps "Default Settings"
    std::string m_prompt;  // replaces the text of static 1500 when set

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();

    QLabel *m_promptLabel = nullptr;
    QCheckBox *m_parametersBox = nullptr;
    QCheckBox *m_mappingBox = nullptr;
    QCheckBox *m_idleBox = nullptr;
    QCheckBox *m_systemBox = nullptr;
    bool m_initialised = false;
};
