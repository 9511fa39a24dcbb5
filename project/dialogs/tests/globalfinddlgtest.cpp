/*
 * Checks how the global find and replace dialogs exchange their choices with the shared settings:
 * the constructor fills the fields from them, accept writes them back and reject leaves them
 * alone. The settings therefore have to be assigned before a dialog is created.
 */
#include "project/dialogs/globalfinddlg.h"
#include "project/globalfind.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

TEST(GlobalFindDlgTest, OperandsOnlyDisablesMatchCaseAndChoicesAreKept)
{
    GetGlobalFindSettings() = {"F3.4", true, true, false};
    {
        CGlobalFindDlg dialog;
        EXPECT_EQ(dialog.FindEdit()->text(), QStringLiteral("F3.4"));
        EXPECT_TRUE(dialog.OperandsOnlyBox()->isChecked());
        EXPECT_FALSE(dialog.MatchCaseBox()->isEnabled()) << "operands only was left on";
        EXPECT_FALSE(dialog.MatchCaseBox()->isChecked());
        EXPECT_TRUE(dialog.BrowseButton()->isEnabled()); // the operand list of the allocation list
        // Turning operands only off is what makes the match case box clickable; while disabled it
        // would ignore the click below.
        dialog.OperandsOnlyBox()->click();
        EXPECT_TRUE(dialog.MatchCaseBox()->isEnabled());
        dialog.MatchCaseBox()->click();
        dialog.FindEdit()->setText(QStringLiteral("LOAD"));
        dialog.accept();
    }
    EXPECT_EQ(GetGlobalFindSettings().findText, "LOAD");
    EXPECT_TRUE(GetGlobalFindSettings().matchCase);
    EXPECT_FALSE(GetGlobalFindSettings().operandsOnly);

    GetGlobalReplaceSettings() = {"OLD", "NEW", false, false};
    CGlobalReplaceDlg replace;
    EXPECT_EQ(replace.objectName(), QStringLiteral("680"));
    EXPECT_EQ(replace.ReplaceEdit()->text(), QStringLiteral("NEW"));
    replace.OperandsOnlyBox()->click();
    replace.ReplaceEdit()->setText(QStringLiteral("N\u00c4U"));
    replace.reject();
    EXPECT_EQ(GetGlobalReplaceSettings().replaceText, "NEW") << "cancel keeps the settings";
    // The rejected dialog still holds its edits, so accepting it now stores them. The umlaut
    // arrives as the single byte C4, not as its two UTF-8 bytes.
    replace.accept();
    EXPECT_EQ(GetGlobalReplaceSettings().replaceText, "N\xC4U");
    EXPECT_TRUE(GetGlobalReplaceSettings().operandsOnly);
}
