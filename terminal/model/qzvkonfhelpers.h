#pragma once
// Free helpers over module records used by the document, the views, the printing and the exports.

#include <vector>

struct ModuleRecord;
struct ParamItem;

bool IsMasterModule(const ModuleRecord *rec); // type code 202..245
int BitsToBytes(int bits);
int RoundUpToUnits(int bits, int unitBytes);
void GetModuleIOBits(const ModuleRecord *rec, int *inputBits, int *outputBits);
void AddModuleIOBytes(const ModuleRecord *rec, int *inputBytes, int *outputBytes);
void GroupModulesByCode(std::vector<ModuleRecord *> &out, const std::vector<ModuleRecord *> &in);
// Reverses the bytes of every item of 16 bits or more in the 64-byte image.
void SwapParamBytes(const std::vector<const ParamItem *> &items, unsigned char *image);
int GetXdcDataType(int width, int isSigned);
// The default first IW or OW word of a module by its type code.
int DefaultStartWord(int typeCode);

class CQZVKonfDoc;
// Whether a module dragged from the (uncovered) slot source may be dropped on target.
bool SlotTakesDraggedModule(int source, int target, bool copy);
// Moves (or copies) the module owning no other slot at source to target, together with the
// records of the slots it covers. Returns -1 when the drop is refused without touching the
// document, otherwise the slot that now holds the module (source when it did not fit at target).
int MoveModuleToSlot(CQZVKonfDoc *doc, int source, int target, bool copy);
