#pragma once
// The module objects of the XDC export: one object 0x2100 + slot per module with its fixed
// sub-objects, its parameters and, by the terminal's modes, its fail-safe and forced values.
// Also the sub-object writer and the identifier cleaner the rest of the XDC export shares.

#include <cstdint>
#include <string>
#include <vector>

class CQZVKonfDoc;
struct ModuleRecord;
struct ParamItem;

// The text for an XML attribute: "&", "<", ">", '"' and "'" as entities, blanks as "_" unless
// kept, the German umlauts spelt out, the rest converted from Windows-1252 to UTF-8.
std::string MakeIdentifier(const std::string &text, bool keepBlanks);
// New items (the caller frees them) for a module's parameters, their children spelt out.
void BuildModuleParamItems(std::vector<ParamItem *> &out, ModuleRecord *rec);
// One sub-object line with the item's value from image; nothing for an item without text.
void AppendXdcSubObject(std::vector<std::string> &lines, const ParamItem *item, char channelLetter, int &subIndex,
                        const std::uint8_t *image, int imageSize = 64);
// Expands the eight template lines of the module object block (trigger line already written).
void AppendXdcModuleObjects(CQZVKonfDoc &doc, std::vector<std::string> &lines, const std::vector<std::string> &block);
