#pragma once
// The terminal as a STEP 7 station configuration file (.cfg): a PROFINET IO device (bus nodes
// 215, 216, 217) or a PROFIBUS DP slave (202), with one slot entry per module, named as the
// device description of the bus node names the modules. The merge into an existing file uses
// the same builders without the template.

#include <string>
#include <vector>

class CQZVKonfDoc;

// Empty lines when the user cancelled a dialog (message 161 shown).
void BuildProfinetCfg(CQZVKonfDoc &doc, std::vector<std::string> &lines, bool merge, bool fsu, int ioSystem,
                      int ioAddress);
void BuildProfibusCfg(CQZVKonfDoc &doc, std::vector<std::string> &lines, bool merge, int dpMaster, int dpAddress,
                      bool checkAddress, int slotBase);
bool IsProfinetBusNode(const CQZVKonfDoc &doc);
// The FSU question: 1 yes, 0 no, -1 cancelled (message 161 shown).
int AskFastStartup(bool yesIsDefault);

void ExportSiemensCfg(CQZVKonfDoc &doc, const std::string &target, const std::string &configPath, bool temporary);
void OnExportSiemensCfg(CQZVKonfDoc &doc);
