#include "ladder/ladderfile.h"

#include "ladder/exprtree.h"
#include "ladder/firsttoken.h"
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

ExprTree *ReadElement(uint8_t typeByte, SERDEV &device)
{
    const int code = typeByte & 0x3F;
    ExprTree *element = CreateExprElement(code);
    if (!element)
        element = CreateLDElement(code);
    if (!element)
        return nullptr;
    if (code == TypeNamedBox && g_version <= 27) {
        // Keyword boxes and named boxes shared type code 4: the name tells them apart.
        const int position = device.GetReadPosition();
        element->Load(device);
        const String *name = element->GetName();
        const bool keyword = name && IsOperatorName(name->str());
        delete element;
        element = CreateExprElement(keyword ? TypeOperatorBox : TypeNamedBox);
        device.SeekRead(position);
    }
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
