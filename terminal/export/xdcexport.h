#pragma once
// The terminal as a POWERLINK device configuration (XDC), made from the template beside the
// program: file attributes and product name filled in, the marked blocks repeated per module.

#include <string>
#include <vector>

class CQZVKonfDoc;

// The lines of the file; none (message 565 shown) when the template cannot be read.
void BuildXdc(CQZVKonfDoc &doc, std::vector<std::string> &lines, const std::string &fileName, int nodeId);
// "<vendor>_QZV_WX52_<node, three digits>.xdc".
std::string XdcFileName(int nodeId);
std::string XdcTemplatePath();
void ExportXdc(CQZVKonfDoc &doc, const std::string &target, int nodeId);
void OnExportXdc(CQZVKonfDoc &doc);
