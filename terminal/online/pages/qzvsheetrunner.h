#pragma once
// Builds and runs the terminal property sheets the document asks for, and puts the online view
// and the sheets into the hooks of the document and the editor frame.

#include "terminal/model/qzvdocservices.h"

class CQZVKonfDoc;
class CQZVPropertyPage;
class QWidget;

// The page of a kind, made for the request (null for a kind this build does not have).
CQZVPropertyPage *CreateSheetPage(QZVPage kind, CQZVKonfDoc &doc, const QZVSheetRequest &request);
// Runs the sheet modally; returns the sheet's result.
int RunTerminalPropertySheet(CQZVKonfDoc &doc, const QZVSheetRequest &request);
// Hooks the sheets into the document and the online view into the editor frame.
void RegisterTerminalPageServices();
