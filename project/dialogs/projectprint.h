#pragma once
// Printing the open project: the sections chosen in the Print Project dialog, each on its own
// pages, as text lines through the print engine.

#include "project/dialogs/projectprintdlg.h"

class CPrintSurface;
class QWidget;

// The chosen sections, printed inside a running print job.
void PrintProjectSections(const ProjectPrintChoices &choices);
// One whole job on surface (the metrics page when chosen); false when it could not run.
bool RunProjectPrintJob(CPrintSurface &surface, const ProjectPrintChoices &choices);
// The Print Project dialog, the printer dialog, then the job. False when nothing was printed.
bool PrintOpenProject(QWidget *owner);
