#pragma once
// The document manager's file dialog: every open and save dialog of the program gets the document
// template's filter, "All Files (*.*)", its title by string number, and starts in the folder of
// the last file chosen (the user's documents folder at first; not stored between runs).

#include <QFileDialog>
#include <string>

class QWidget;

class CQZVDocManager
{
public:
    static CQZVDocManager &instance();

    // The filter of the configuration document's template, from its document string (141).
    static std::string GetTemplateFilter();
    static std::string GetTemplateExtension();

    // fileName in: the proposed name; out: the chosen path (Windows-1252). titleId 0: no title.
    // extraOptions are added to the dialog's own. True on OK.
    bool DoPromptFileName(std::string &fileName, unsigned titleId, QFileDialog::Options extraOptions, bool open,
                          QWidget *parent = nullptr);

    // The dialog behind DoPromptFileName, set up but not run (tests run it themselves).
    QFileDialog *CreateDialog(const std::string &fileName, unsigned titleId, QFileDialog::Options extraOptions,
                              bool open, QWidget *parent);
    // Takes the folder of a chosen file as the next starting folder.
    void RememberFolderOf(const std::string &path);

    std::string m_folder; // the remembered folder

private:
    CQZVDocManager();
};
