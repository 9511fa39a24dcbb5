#include "ladder/newboxexpr.h"

#include "ladder/assignexpr.h"
#include "ladder/findreplace.h"
#include "ladder/firsttoken.h"
#include "ladder/jumpexpr.h"
#include "ladder/ladderfile.h"
#include "ladder/ladderhost.h"
#include "ladder/modulesignature.h"
#include "ladder/operandexpr.h"
#include "ladder/operandtext.h"
#include "ladder/paintparams.h"
#include "ladder/returnexpr.h"
#include "ladder/rungdraw.h"
#include "ladder/serdev.h"

#include <algorithm>
#include <type_traits>

namespace ladder {

bool IsCompareOperator(std::string_view name)
{
    static const char *const ops[] = {">", ">=", "<", "<=", "=", "<>", "GT", "GE", "LT", "LE", "EQ", "NE"};
    for (const char *op : ops)
        if (name == op)
            return true;
    return false;
}

NewBoxExpr::NewBoxExpr(const char *name, const char *instance, ExprTree *firstInput, bool fillInputs)
    : m_name(name)
    , m_instance(instance)
{
    if (firstInput)
        AppendInput(firstInput);
    const ModuleSignature *sig = GetPOU();
    if (!sig)
        return;
    const int type = GetTypeCode();
    if (type == TypeNamedBox || (fillInputs && type == TypeModuleBox))
        for (size_t i = 1; i < sig->inputs.size(); ++i)
            AppendInput(new OperandExpr("???"));
    if (type == TypeModuleBox)
        for (size_t i = 1; i < sig->outputs.size(); ++i)
            m_outputs.Append(new OutputItem(""));
    if (sig->inputs.empty() && (type == TypeNamedBox || (type == TypeModuleBox && firstInput)))
        m_inputs.RemoveAndDelete(0);
}

NewBoxExpr::~NewBoxExpr()
{
    m_inputs.RemoveAll(true);
    m_outputs.RemoveAll(true);
}

const ModuleSignature *NewBoxExpr::GetPOU() const
{
    return Host().FindModuleSignature(m_name.str());
}

int NewBoxExpr::GetTypeCode() const
{
    if (IsOperatorName(m_name.str()))
        return TypeOperatorBox;
    const ModuleSignature *sig = GetPOU();
    if (!sig || sig->kind == ModuleSignature::Function)
        return TypeNamedBox;
    if (sig->kind == ModuleSignature::Program || sig->kind == ModuleSignature::FunctionBlock)
        return TypeModuleBox;
    return 0;
}

bool NewBoxExpr::IsTimerOrCounter() const
{
    const std::string internal = Host().KeywordFromDisplay(m_name.str());
    return CompareNames(internal, "@TIMER") == 0 || CompareNames(internal, "@COUNTER") == 0;
}

bool NewBoxExpr::IsCompareBox() const
{
    return IsCompareOperator(m_name.str());
}

bool NewBoxExpr::IsModuleCallKeyword() const
{
    const std::string internal = Host().KeywordFromDisplay(m_name.str());
    return CompareNames(internal, "@c") == 0 || CompareNames(internal, "@g") == 0;
}

void NewBoxExpr::AppendInput(ExprTree *element)
{
    m_inputs.Append(element);
    if (element)
        element->SetOwner(m_owner);
}

void NewBoxExpr::InsertInput(int index, ExprTree *element)
{
    m_inputs.InsertAt(index, element);
    if (element)
        element->SetOwner(m_owner);
}

ExprTree *NewBoxExpr::DetachInput(int index)
{
    ExprTree *element = m_inputs.Remove(index);
    if (element)
        element->SetOwner(-1);
    return element;
}

void NewBoxExpr::SetOwner(intptr_t owner)
{
    m_owner = owner;
    for (ExprTree *input : m_inputs)
        if (input)
            input->SetOwner(owner);
}

bool NewBoxExpr::Load(SERDEV &device)
{
    if (LadderFileVersion() < 1) {
        if (m_moduleRecord) {
            if (!m_instance.ReadLong(device))
                return false;
            m_instance.Assign(ToDisplayText(m_instance.str()));
        }
        int16_t count = 0;
        if (!ReadInt16(device, count) || count > device.Remaining())
            return false;
        for (int i = 0; i < count; ++i) {
            uint8_t typeByte = 0;
            ExprTree *element = nullptr;
            if (!ReadByte(device, typeByte) || !ReadAndLoadElement(typeByte, device, element))
                return false;
            AppendInput(element);
        }
        if (!ExprTree::Load(device) || !m_name.ReadLong(device))
            return false;
        return !m_moduleRecord || PinListRead(m_outputs, device);
    }
    if (m_moduleRecord) {
        if (!m_instance.ReadShort(device))
            return false;
        m_instance.Assign(ToDisplayText(m_instance.str()));
    }
    if (!ReadElementList(m_inputs, device))
        return false;
    for (ExprTree *input : m_inputs)
        if (input)
            input->SetOwner(m_owner);
    if (!m_name.ReadShort(device))
        return false;
    if (m_name.GetText()[0] == '@')
        m_name.Assign(Host().KeywordToDisplay(m_name.str()));
    else
        m_name.Assign(ToDisplayText(m_name.str()));
    if (m_moduleRecord) {
        if (!PinListRead(m_outputs, device))
            return false;
        if (LadderFileVersion() >= 54) {
            int32_t reserved = 0;
            if (!ReadInt32(device, reserved))
                return false;
            m_reservedWord = reserved;
        }
    }
    if (LadderFileVersion() >= 141 && !m_comment.ReadShort(device))
        return false;
    ApplyFieldText(m_name.str(), nullptr, nullptr);
    return true;
}

bool NewBoxExpr::Save(SERDEV &device, bool lastInList)
{
    int type = GetTypeCode();
    if (type == 0)
        type = TypeNamedBox;
    if (!WriteTypeByte(device, type, lastInList))
        return false;
    if (type == TypeModuleBox && !String(ToFileText(m_instance.str())).WriteShort(device))
        return false;
    if (!WriteElementList(m_inputs, device))
        return false;
    const std::string name = type == TypeOperatorBox || IsTimerOrCounter() ? Host().KeywordFromDisplay(m_name.str())
                                                                           : ToFileText(m_name.str());
    if (!String(name).WriteShort(device))
        return false;
    if (type == TypeModuleBox && (!PinListWrite(m_outputs, device) || !WriteInt32(device, 0)))
        return false;
    return m_comment.WriteShort(device);
}

ExprTree *NewBoxExpr::Clone() const
{
    auto *box = new NewBoxExpr();
    box->m_name = m_name;
    box->m_instance = m_instance;
    box->m_comment = m_comment;
    box->m_enableInput = m_enableInput;
    box->m_reservedWord = m_reservedWord;
    box->m_moduleRecord = m_moduleRecord;
    copyBaseTo(*box);
    for (const ExprTree *input : m_inputs)
        box->m_inputs.Append(input ? input->Clone() : nullptr);
    PinListClone(m_outputs, box->m_outputs);
    return box;
}

bool NewBoxExpr::isEmptyOperand(const ExprTree *element)
{
    return !element
           || (element->IsOperand() && static_cast<const OperandExpr *>(element)->GetText().IsEmpty());
}

int NewBoxExpr::fitInputs(int count)
{
    int result = 1;
    while (m_inputs.GetCount() < count) {
        AppendInput(new OperandExpr("???"));
        result = 2;
    }
    while (m_inputs.GetCount() > count) {
        m_inputs.RemoveAndDelete(m_inputs.GetCount() - 1);
        result = 2;
    }
    return result;
}

int NewBoxExpr::fitOutputs(int count)
{
    int result = 1;
    while (m_outputs.GetCount() < count) {
        m_outputs.Append(new OutputItem(""));
        result = 2;
    }
    while (m_outputs.GetCount() > count) {
        m_outputs.RemoveAndDelete(m_outputs.GetCount() - 1);
        result = 2;
    }
    return result;
}

int NewBoxExpr::ApplyFieldText(std::string_view text, EditInfo *info, String *editText)
{
    if (info && info->index != 0 && info->index != 0xFFFF)
        return 1;
    int code = 0;
    const int cls = FirstTokenClass(text, &code);
    if (cls == TokenKeyword || cls == TokenDeclared) {
        if (cls == TokenDeclared)
            code = 162;
        const int n = OperatorInputCount(code);
        int result = 1;
        while (m_inputs.GetCount() < n) {
            AppendInput(new OperandExpr("???"));
            result = 2;
        }
        if (code != 136 && m_inputs.GetCount() > n) {
            while (m_inputs.GetCount() > n)
                m_inputs.RemoveAndDelete(m_inputs.GetCount() - 1);
            result = 2;
        }
        return result;
    }
    if (cls != TokenName)
        return 1;
    if (info && info->element && info->element->IsBox() && editText) {
        auto *box = static_cast<NewBoxExpr *>(info->element);
        if (box->IsModuleCall() && box->IsCompareBox() && !IsCompareOperator(text)) {
            // A compare box stays a compare box: the edit shows its name again.
            editText->Assign(box->m_name.str());
            return 1;
        }
    }
    const ModuleSignature *sig = Host().FindModuleSignature(text);
    if (!sig)
        return 1;
    if (sig->kind == ModuleSignature::Function)
        return fitInputs(static_cast<int>(sig->inputs.size()));
    if (sig->kind != ModuleSignature::Program && sig->kind != ModuleSignature::FunctionBlock)
        return 1;
    int result = fitInputs(static_cast<int>(sig->inputs.size()));
    if (sig->outputs.empty())
        m_outputs.RemoveAll(true);
    else if (fitOutputs(static_cast<int>(sig->outputs.size()) - 1) == 2)
        result = 2;
    if (m_instance.IsEmpty())
        m_instance.Assign("???");
    return result;
}

void NewBoxExpr::generateOperatorText(SERDEV &device, int networkIndex)
{
    int code = 0;
    if (FirstTokenClass(m_name.str(), &code) != TokenKeyword)
        return;
    auto write = [&](std::string_view text) { device.Write(text.data(), static_cast<int>(text.size())); };
    if ((code >= 11 && code <= 14) || (code >= 98 && code <= 100)) {
        write("l(");
        for (int i = 0; i < m_inputs.GetCount(); ++i) {
            if (i > 0) {
                if (code == 98)
                    write(" u");
                else if (code == 99)
                    write(" o");
                else if (code == 100)
                    write(" x");
                else
                    write(m_name.str());
            }
            if (ExprTree *input = m_inputs.GetAt(i))
                input->GenerateText(device, networkIndex, 0);
        }
        return;
    }
    const char *suffix = nullptr;
    switch (code) {
    case 65: suffix = ""; break;
    case 131: suffix = "z3"; break;
    case 132: suffix = "z4"; break;
    case 133: suffix = "z1"; break;
    case 134: suffix = "z2"; break;
    case 155: suffix = "z0"; break;
    case 156: suffix = "z5"; break;
    case 157: suffix = "z6"; break;
    case 158: suffix = "z8"; break;
    case 159: suffix = "z7"; break;
    default: return;
    }
    write("l(");
    for (int i = 0; i < m_inputs.GetCount(); ++i) {
        if (ExprTree *input = m_inputs.GetAt(i))
            input->GenerateText(device, networkIndex, 0);
        if (i == 0 && code != 65) {
            write(" ");
            write(suffix);
        }
    }
}

void NewBoxExpr::generateModuleText(SERDEV &device, int networkIndex, int atRoot)
{
    auto write = [&](std::string_view text) { device.Write(text.data(), static_cast<int>(text.size())); };
    if (IsCompareBox()) {
        write("(");
        for (int i = 0; i < m_inputs.GetCount(); ++i) {
            if (ExprTree *input = m_inputs.GetAt(i))
                input->GenerateText(device, networkIndex, atRoot);
            if (i == 1)
                write(m_name.str());
        }
        device.WriteLine(")");
        return;
    }
    if (IsTimerOrCounter()) {
        write("s");
        write(ToFileText(m_instance.str()));
        if (m_inputs.GetCount() > 0) {
            ExprTree *first = m_inputs.GetAt(0);
            device.WriteLine("");
            if (!isEmptyOperand(first)) {
                write("m");
                first->GenerateText(device, networkIndex, atRoot);
            }
        }
        device.WriteLine("");
        return;
    }
    device.WriteLine(ToFileText(m_name.str()));
    const int count = m_inputs.GetCount();
    for (int n = 1; n <= count; ++n) {
        ExprTree *input = m_inputs.GetAt(n - 1);
        if (isEmptyOperand(input)) {
            const ExprTree *next = m_inputs.GetAt(n);
            if (n == count || !next || !next->IsOperand() || isEmptyOperand(next))
                break;
            device.WriteLine(StringFormat("mO%d", n + 31));
            continue;
        }
        write("m");
        input->GenerateText(device, networkIndex, atRoot);
        device.WriteLine("");
    }
    for (int k = 0; k < m_outputs.GetCount(); ++k) {
        const OutputItem *item = m_outputs.GetAt(k);
        if (item->GetName().IsEmpty())
            continue;
        write("l(");
        write(StringFormat("O%d q", k + 33));
        write(ToFileText(item->GetName().str()));
        device.WriteLine(")");
    }
}

int NewBoxExpr::GenerateText(SERDEV &device, int networkIndex, int atRoot)
{
    switch (GetTypeCode()) {
    case TypeOperatorBox:
        generateOperatorText(device, networkIndex);
        break;
    case TypeModuleBox:
        generateModuleText(device, networkIndex, atRoot);
        break;
    default:
        break;
    }
    return 0;
}

void NewBoxExpr::Normalize()
{
    if (GetTypeCode() == TypeOperatorBox)
        for (int i = m_inputs.GetCount() - 1; i >= 0; --i)
            if (!m_inputs.GetAt(i))
                m_inputs.Remove(i);
    for (ExprTree *input : m_inputs)
        if (input)
            input->Normalize();
}

bool NewBoxExpr::Contains(const ExprTree *element) const
{
    if (element == this)
        return true;
    for (const ExprTree *input : m_inputs)
        if (input && input->Contains(element))
            return true;
    return false;
}

void NewBoxExpr::Number(int &counter)
{
    int code = 0;
    const bool keyword = FirstTokenClass(m_name.str(), &code) == TokenKeyword;
    if (keyword && (code == 139 || code == 140 || code == 154))
        return;
    if (!(keyword && code == 138)) {
        const ModuleSignature *sig = GetPOU();
        for (int i = 0; i < m_inputs.GetCount(); ++i) {
            ExprTree *input = m_inputs.GetAt(i);
            if (!input)
                continue;
            const bool unnumbered = sig && static_cast<size_t>(i) < sig->inputs.size()
                                    && (sig->inputs[static_cast<size_t>(i)].typeCode == 8
                                        || sig->inputs[static_cast<size_t>(i)].typeCode == 13);
            if (unnumbered) {
                int separate = -1;
                input->Number(separate);
            } else {
                input->Number(counter);
            }
        }
    }
    m_number = counter++;
    if (IsModuleCall())
        PinListNumber(m_outputs, counter);
}

int NewBoxExpr::UpdateCalls(const SignatureChange &change)
{
    int changed = 0;
    if (change.newSignature && CompareNames(change.moduleName, m_name.str()) == 0) {
        const ModuleSignature &now = *change.newSignature;
        const ModuleSignature *before = change.oldSignature;
        const int type = GetTypeCode();
        // Inputs move to the position of the new input with the old input's name.
        auto rematch = [&](auto &slots, const std::vector<ModuleSignature::Pin> &oldPins,
                           const std::vector<ModuleSignature::Pin> &newPins, size_t firstPin, auto makeEmpty) {
            using Element = std::remove_pointer_t<decltype(slots.GetAt(0))>;
            std::vector<Element *> placed(newPins.size() > firstPin ? newPins.size() - firstPin : 0, nullptr);
            const int count = slots.GetCount();
            for (int i = 0; i < count; ++i) {
                Element *element = slots.GetAt(i);
                const size_t oldIndex = static_cast<size_t>(i) + firstPin;
                size_t target = placed.size();
                if (before && oldIndex < oldPins.size()) {
                    for (size_t k = firstPin; k < newPins.size(); ++k)
                        if (CompareNames(newPins[k].name, oldPins[oldIndex].name) == 0)
                            target = k - firstPin;
                } else if (!before && static_cast<size_t>(i) < placed.size()) {
                    target = static_cast<size_t>(i);
                }
                if (target < placed.size() && !placed[target])
                    placed[target] = element;
                else
                    delete element;
            }
            slots.RemoveAll(false);
            for (Element *element : placed)
                slots.Append(element ? element : makeEmpty());
            changed = 1;
        };
        if (type == TypeNamedBox || type == TypeModuleBox) {
            const bool keepEmptyFirst = type == TypeModuleBox && m_inputs.GetCount() > 0 && !m_inputs.GetAt(0);
            rematch(m_inputs, before ? before->inputs : now.inputs, now.inputs, 0,
                    [] { return static_cast<ExprTree *>(new OperandExpr("???")); });
            // A module call's empty first slot (its enable line) stays empty.
            ExprTree *first = m_inputs.GetAt(0);
            if (keepEmptyFirst && first && first->IsOperand()
                && static_cast<OperandExpr *>(first)->GetText().Equals("???")) {
                delete first;
                m_inputs.SetAt(0, nullptr);
            }
            for (ExprTree *input : m_inputs)
                if (input)
                    input->SetOwner(m_owner);
        }
        if (type == TypeModuleBox)
            rematch(m_outputs, before ? before->outputs : now.outputs, now.outputs, 1,
                    [] { return new OutputItem(""); });
    }
    for (ExprTree *input : m_inputs)
        if (input && input->UpdateCalls(change))
            changed = 1;
    return changed;
}

bool NewBoxExpr::MatchesText(const FindRequest &request) const
{
    if (TextContains(m_name.str(), request) || TextContains(m_instance.str(), request)
        || PinListMatches(m_outputs, request))
        return true;
    for (const ExprTree *input : m_inputs)
        if (input && input->MatchesText(request))
            return true;
    return false;
}

int NewBoxExpr::RefreshCalls()
{
    return 0;
}

int NewBoxExpr::GetPinAreaHeight() const
{
    const int u = GridUnit();
    if (IsModuleCall())
        return m_bodyRect.Height() - (m_enableInput ? 2 * u : u);
    return m_inputs.GetCount() * u;
}

// Layout: the name row on top, one pin row per input below it, each input drawn to the left of
// its pin; module-call outputs to the right of their rows.
int NewBoxExpr::MeasureHeight(int)
{
    int rows = 1 + (m_enableInput ? 1 : 0);
    for (ExprTree *input : m_inputs)
        rows += input ? std::max(1, input->MeasureHeight(1)) : 1;
    return std::max(rows, 1 + m_outputs.GetCount()) + 1;
}

int NewBoxExpr::MeasureWidth(LadderCanvas &canvas, int)
{
    const int u = GridUnit();
    m_bodyWidth = std::max(3 * u, m_name.TextWidth(canvas) + u);
    int inputs = 0;
    for (ExprTree *input : m_inputs)
        if (input)
            inputs = std::max(inputs, input->MeasureWidth(canvas, 1));
    const int outputs = m_outputs.IsEmpty() ? 0 : PinListTextWidth(m_outputs, canvas, m_owner) + u;
    return inputs + u + m_bodyWidth + outputs;
}

void NewBoxExpr::Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int)
{
    const int u = GridUnit();
    const int outputs = m_outputs.IsEmpty() ? 0 : PinListTextWidth(m_outputs, canvas, m_owner) + u;
    const int bodyRight = xRight - outputs;
    const int bodyLeft = bodyRight - m_bodyWidth;
    const int rows = MeasureHeight(1) - 1;
    m_rect = {bodyLeft, yTop, bodyRight, yTop + u};
    m_bodyRect = {bodyLeft, yTop, bodyRight, yTop + rows * u};
    canvas.Rectangle(m_bodyRect, LPen::Black, ColourNone);
    canvas.Text(bodyLeft + u / 2, yTop, m_name.str(), ColourBlack, ColourNone, &m_rect);
    int row = yTop + u * (1 + (m_enableInput ? 1 : 0));
    for (ExprTree *input : m_inputs) {
        const int height = input ? std::max(1, input->MeasureHeight(1)) : 1;
        if (input) {
            const int width = input->MeasureWidth(canvas, 1);
            input->Draw(canvas, bodyLeft - u, row, network, 1);
            (void)width;
        }
        canvas.Line(bodyLeft - u, row + u / 2, bodyLeft, row + u / 2, LPen::Black);
        row += height * u;
    }
    int outRow = yTop + u;
    for (OutputItem *item : m_outputs) {
        const LRect field{bodyRight + u, outRow, xRight, outRow + u};
        item->SetTextRect(field);
        canvas.Line(bodyRight, outRow + u / 2, bodyRight + u, outRow + u / 2, LPen::Black);
        DrawOperandPlain(canvas, field, item->GetName().str(), false);
        outRow += u;
    }
}

bool NewBoxExpr::HitTest(int x, int y, EditInfo &info, ExprTree **slotRef)
{
    if (m_rect.Contains(x, y)) {
        FillEditInfo(info, 0, &m_name, slotRef);
        return true;
    }
    for (int k = 0; k < m_outputs.GetCount(); ++k) {
        OutputItem *item = m_outputs.GetAt(k);
        if (item->GetTextRect().Contains(x, y)) {
            FillEditInfo(info, -2 - k, &item->GetName(), slotRef);
            return true;
        }
    }
    for (int i = 0; i < m_inputs.GetCount(); ++i)
        if (ExprTree *input = m_inputs.GetAt(i))
            if (input->HitTest(x, y, info, m_inputs.GetSlot(i)))
                return true;
    if (m_bodyRect.Contains(x, y)) {
        FillEditInfo(info, 0, nullptr, slotRef);
        return true;
    }
    return false;
}

int NewBoxExpr::FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef)
{
    ExprTree::FillEditInfo(info, index, field, slotRef);
    info.rect = field ? m_rect : m_bodyRect;
    if (index == 0 && field) {
        info.fieldFlags = FieldFlagsBoxName;
        info.relayout = GetTypeCode() != TypeModuleBox ? 1 : 0;
    } else if (index < -1) {
        info.rect = m_outputs.GetAt(-index - 2) ? m_outputs.GetAt(-index - 2)->GetTextRect() : m_bodyRect;
    }
    return 1;
}

void NewBoxExpr::GetFieldRect(int index, LRect &rect)
{
    if (index < -1 && m_outputs.GetAt(-index - 2))
        rect = m_outputs.GetAt(-index - 2)->GetTextRect();
    else
        rect = index == 0 ? m_rect : m_bodyRect;
}

void NewBoxExpr::CollectRects(RectList &list, bool pinsOnly)
{
    if (!pinsOnly)
        AddRect(list, m_rect);
    for (const OutputItem *item : m_outputs)
        AddRect(list, item->GetTextRect());
    for (ExprTree *input : m_inputs)
        if (input)
            input->CollectRects(list, pinsOnly);
}

int NewBoxExpr::GetAnchorPoint(int) const
{
    return PackPoint((m_rect.left + m_rect.right) / 2, m_rect.top + GridUnit() / 2);
}

void NewBoxExpr::VisitTexts(TextVisitor &visitor)
{
    visitor.VisitTextField("NewBoxExpr::name", m_name);
    if (IsModuleCall())
        visitor.VisitTextField("NewBoxExpr::instance", m_instance);
    PinListVisitTexts(m_outputs, visitor);
    if (!visitor.NamesOnly())
        visitor.VisitTextField("NewBoxExpr::comment", m_comment);
    for (ExprTree *input : m_inputs)
        if (input)
            input->VisitTexts(visitor);
}

ExprTree *CreateElementForCommand(int commandId, ExprTree *oldElement, const char *name)
{
    Marks().lastInsertedIndex = 0;
    ExprTree *created = nullptr;
    switch (commandId) {
    case CmdNewBox: {
        auto *box = new NewBoxExpr(name ? name : "???", nullptr, oldElement, false);
        if (const ModuleSignature *sig = box->GetPOU()) {
            while (box->GetInputCount() < static_cast<int>(sig->inputs.size()))
                box->AppendInput(new OperandExpr("???"));
        } else {
            int code = 0;
            if (FirstTokenClass(box->GetNameText().str(), &code) != TokenKeyword) {
                box->AppendInput(new OperandExpr("???"));
            } else {
                while (box->GetInputCount() < OperatorInputCount(code))
                    box->AppendInput(new OperandExpr("???"));
            }
        }
        created = box;
        break;
    }
    case CmdNewAssign:
        created = new AssignExpr("???", oldElement);
        break;
    case CmdNewJump:
        created = new JumpExpr("???", oldElement);
        break;
    case CmdNewReturn:
        created = new ReturnExpr(oldElement);
        break;
    default:
        return nullptr;
    }
    Marks().lastInserted = created;
    return created;
}

} // namespace ladder
