#pragma once
// The start of the project management's dialogs: what the caller set before running them (title,
// values) goes into the controls once, on exec or on the first show, whichever comes first.

#include <QDialog>

#include <string>

class QDialogButtonBox;
class QPushButton;

class CInitDialog : public QDialog
{
    Q_OBJECT

public:
    // A title that replaces the dialog's own when the dialog starts; empty keeps it.
    void SetTitle(const std::string &title) { m_title = title; }

    int exec() override;

protected:
    using QDialog::QDialog;

    void showEvent(QShowEvent *event) override;
    // Runs once, after the title is set, before the dialog is first shown.
    virtual void OnInitDialog() = 0;
    void InitDialogOnce();

private:
    std::string m_title;
    bool m_initialised = false;
};

// OK (1) and Cancel (2) of a dialog, wired to its accept and reject; the caller lays the box out.
QDialogButtonBox *AddOkCancelButtons(QDialog *dialog);
// The narrow button 1089 "..." beside an edit, never the default button.
QPushButton *AddBrowseButton(QDialog *dialog);
