#pragma once
// Dialog 135 "Background Settings" of a CMDIClient: picture file, display mode, origin, autosave,
// background colour and reset. Mode, origin, colour and picture take effect in the client at once
// and stay also when the dialog is cancelled; OK takes the autosave box.

#include <QDialog>

class CMDIClient;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class CMDIClientDlg : public QDialog
{
    Q_OBJECT

public:
    CMDIClientDlg(CMDIClient *client, QWidget *parent = nullptr);

    // The values the dialog holds (copied from the client at construction).
    const QString &GetFileName() const { return m_fileName; }
    int GetDisplayMode() const { return m_displayMode; }
    int GetOriginX() const { return m_originX; }
    int GetOriginY() const { return m_originY; }
    bool GetAutoSave() const { return m_autoSave; }

    void accept() override;

    // The buttons' handlers: "Background" (colour dialog), "Reset", "..." (picture file).
    void OnBackground();
    void OnReset();
    void OnBrowse();

private:
    void updateData(bool save);
    void onModeClicked();
    void onOriginChanged();
    void enableOrigin();

    CMDIClient *m_client;
    QString m_fileName;
    int m_displayMode = 0;
    int m_originX = 0;
    int m_originY = 0;
    bool m_autoSave = true;
    bool m_ready = false;

    QLineEdit *m_file = nullptr;
    QRadioButton *m_modes[4] = {};
    QSpinBox *m_x = nullptr;
    QSpinBox *m_y = nullptr;
    QCheckBox *m_autoSaveBox = nullptr;
};
