#pragma once
// The terminal configuration as an RSLogix 5000 import/export file (L5K): a small CompactLogix
// project whose Ethernet port holds the terminal as a generic Ethernet module, and the merge of
// that module into an existing L5K file.

#include <cstdint>
#include <string>
#include <vector>

class CQZVKonfDoc;

// The whole file as lines without line ends; empty when the export is refused (more than 400
// configuration bytes, shown as message 4118) or there is no bus node.
void BuildL5K(CQZVKonfDoc &doc, std::vector<std::string> &lines);
// The name of the terminal module: the document's title without ".qzv", other characters than
// letters and digits as "_"; "Valtaro_QZV" for an unsaved document.
std::string GetL5KModuleName(const CQZVKonfDoc &doc);
// The bus node's IP address parameter (first part in the lowest byte); false when the bus node's
// catalogue module has no second parameter item.
bool GetBusNodeAddress(const CQZVKonfDoc &doc, std::uint32_t &address);

// The export callbacks and the command handlers.
void ExportL5K(CQZVKonfDoc &doc, const std::string &target, const std::string &configPath, bool temporary);
// True when the file was rewritten; any failure leaves it byte for byte as it was.
bool MergeL5K(CQZVKonfDoc &doc, const std::string &target);
void OnExportL5K(CQZVKonfDoc &doc);
void OnMergeL5K(CQZVKonfDoc &doc);
