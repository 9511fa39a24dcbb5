#include "ladder/ladderfile.h"

#include "ladder/exprtree.h"
#include "ladder/ldoperator.h"
#include "ladder/newboxexpr.h"
#include "ladder/serdev.h"

namespace ladder {

namespace {

int g_version = CurrentLadderFileVersion;
int g_depth = 0;
std::string g_error;

} // namespace

int LadderFileVersion()
{
    return g_version;
}

void SetLadderFileVersion(int version)
{
    g_version = version;
}

const std::string &LadderFileError()
{
    return g_error;
}

void SetLadderFileError(std::string text)
{
    g_error = std::move(text);
}

ExprTree *ReadElement(uint8_t typeByte, SERDEV &)
{
    const int code = typeByte & 0x3F;
    ExprTree *element = CreateExprElement(code);
    if (!element)
        element = CreateLDElement(code);
    if (!element)
        return nullptr;
    // Files up to version 27 stored keyword boxes and named boxes both with type code 4. A box
    // tells its kind from its name whenever it is asked, and both kinds are the same empty box
    // before their record is read, so the new box reads its record once as it is: reading it
    // ahead to choose between two equal boxes would read nested boxes exponentially often.
    element->SetNegated((typeByte & 0x80) != 0);
    return element;
}

bool ReadAndLoadElement(uint8_t typeByte, SERDEV &device, ExprTree *&element)
{
    element = nullptr;
    if (g_depth >= MaxElementDepth) {
        SetLadderFileError("The elements of a network are nested too deeply.");
        return false;
    }
    ++g_depth;
    ExprTree *created = ReadElement(typeByte, device);
    const bool ok = created && created->Load(device);
    --g_depth;
    if (!ok) {
        delete created;
        return false;
    }
    element = created;
    return true;
}

bool ReadElementList(PtrList<ExprTree> &list, SERDEV &device, bool enableBoxes)
{
    for (;;) {
        uint8_t typeByte = 0;
        if (!ReadByte(device, typeByte))
            return false;
        const int code = typeByte & 0x3F;
        const bool known = code >= TypeOperand && code <= TypeContact;
        if (known) {
            ExprTree *element = nullptr;
            if (!ReadAndLoadElement(typeByte, device, element))
                return false;
            if (enableBoxes) {
                if (element->IsBox())
                    element->SetEnableInput(1);
                else if (element->GetTypeCode() == TypeAssign)
                    element->SetEnableInput(1);
            }
            list.Append(element);
        } else if (!(typeByte & 0x80)) {
            list.Append(nullptr);
        }
        if (typeByte & 0x40)
            return true;
    }
}

bool WriteElementList(const PtrList<ExprTree> &list, SERDEV &device)
{
    if (list.IsEmpty())
        return WriteByte(device, 0xFF);
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        ExprTree *element = list.GetAt(i);
        if (element) {
            if (!element->Save(device, last))
                return false;
        } else if (!WriteByte(device, last ? 0x40 : 0x00)) {
            return false;
        }
    }
    return true;
}

} // namespace ladder
