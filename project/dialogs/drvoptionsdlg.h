#pragma once
// Dialog 341 "Driver Options": one control per option of a driver script, the values kept in the
// project file section "<target>_DRV_<driver>".

#include "project/driverscript.h"

#include <QDialog>

#include <memory>
#include <vector>

class QWidget;

class CDrvOptionsDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MAX_OPTIONS = 100;
    static constexpr int FIRST_CONTROL_ID = 101;

    CDrvOptionsDlg(const DriverInfo *driver, QWidget *parent = nullptr);
    ~CDrvOptionsDlg() override;

    int GetOptionCount() const { return static_cast<int>(m_options.size()); }
    const DriverOption &GetOption(int i) const { return *m_options[static_cast<std::size_t>(i)]; }
    // The control of an option, or null for a static text or an unknown type word.
    QWidget *GetControl(int i) const { return m_controls[static_cast<std::size_t>(i)]; }
    QWidget *FindControl(unsigned short id) const;
    // Modal run; without options message 8407 and QDialog::Accepted without writing.
    int exec() override;

public Q_SLOTS:
    void accept() override;
    void OnDefaults();
    void OnHelp();

private:
    void loadControls();
    bool saveControls();
    std::string section() const;

    const DriverInfo *m_driver;
    std::vector<std::unique_ptr<DriverOption>> m_options;
    std::vector<QWidget *> m_controls;
};

// 1 when the STRINGS driver has no options or its options dialog was confirmed.
int EditStringsDriverOptions(QWidget *parent = nullptr);
// Adds STRINGS to the project's driver list when its options are confirmed; always 0.
int AddStringsDriverToProject(QWidget *parent = nullptr);
