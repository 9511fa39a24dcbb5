/*
 * Implements the box element of a rung, which acts as an operator box, a named function box or a
 * module box depending on what its name currently means to the host. The kind is looked up anew by
 * GetTypeCode, and editing, loading and signature changes fit the input and output lists to it. An
 * empty first input slot means that a module box sits directly on the rung, and measuring,
 * drawing, monitoring and text output all depend on that. Draw stores the rectangles which hit
 * testing, editing and drop handling use later, so a box must be drawn before it can be hit.
 */
#include "ladder/newboxexpr.h"

#include "ladder/assignexpr.h"
#include "ladder/dragstate.h"
#include "ladder/findreplace.h"
#include "ladder/dibbitmap.h"
#include "ladder/firsttoken.h"
#include "ladder/jumpexpr.h"
#include "ladder/ladderfile.h"
#include "ladder/ladderhost.h"
#include "ladder/livedraw.h"
#include "ladder/modulepou.h"
#include "ladder/langtype.h"
#include "ladder/modulesignature.h"
#include "ladder/operandexpr.h"
#include "ladder/operandtext.h"
#include "ladder/paintparams.h"
#include "ladder/returnexpr.h"
#include "ladder/rungdraw.h"
#include "ladder/serdev.h"
#include "ladder/watchline.h"
#include "platform/textformat.h"

#include <algorithm>
#include <type_traits>

namespace ladder {

// The match is exact and case-sensitive: "GT" is a compare operator, "gt" is not.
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
    // The list leaves out the signature's first output, which is the box's own result line. Three
    // outputs in the signature make two items.
    if (type == TypeModuleBox)
        for (size_t i = 1; i < sig->outputs.size(); ++i)
            m_outputs.Append(new OutputItem(""));
    // A signature without inputs has no place for the first input, so it is destroyed again; the
    // caller must not use its pointer afterwards.
    if (sig->inputs.empty() && (type == TypeNamedBox || (type == TypeModuleBox && firstInput)))
        m_inputs.RemoveAndDelete(0);
}

// The box owns its inputs and outputs; an element to be kept must be taken out with DetachInput
// first.
NewBoxExpr::~NewBoxExpr()
{
    m_inputs.RemoveAll(true);
    m_outputs.RemoveAll(true);
}

// Asked from the host at each call and not cached, so a changed or removed module takes effect at
// once. Null means that the host knows no signature for the name.
const ModuleSignature *NewBoxExpr::GetPOU() const
{
    return Host().FindModuleSignature(m_name.str());
}

// Operator names win over modules of the same name. An unknown name counts as a named box, so a
// box whose module is missing can still be shown and saved; 0 is left for signatures of other
// kinds.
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

// The displayed name is mapped back to its internal keyword first, so the test does not depend on
// how the keyword is shown.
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

// A null element is allowed and keeps an empty slot, so the positions of the inputs after it still
// match the pins.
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

// Closes the gap and hands the element to the caller, cut off from the program (-1). Null comes
// back for an empty slot.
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

// Reads in exactly the order of the record, which differs by file version. m_moduleRecord must be
// set beforehand, because it decides whether the instance and output fields are expected at all.
bool NewBoxExpr::Load(SERDEV &device)
{
    // The oldest layout has long strings and a counted input list with a type byte before each
    // element, and it puts the base record and the name after the inputs.
    if (LadderFileVersion() < 1) {
        if (m_moduleRecord) {
            if (!m_instance.ReadLong(device))
                return false;
            m_instance.Assign(ToDisplayText(m_instance.str()));
        }
        int16_t count = 0;
        // Each element takes at least its type byte, so a count above the bytes left cannot be
        // right.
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
    // The list reader fills m_inputs without going through AppendInput, so the owner has to be
    // passed on here.
    for (ExprTree *input : m_inputs)
        if (input)
            input->SetOwner(m_owner);
    if (!m_name.ReadShort(device))
        return false;
    // A leading @ marks an internal keyword, which is stored independently of its displayed form;
    // other names only need their text converted.
    if (m_name.GetText()[0] == '@')
        m_name.Assign(Host().KeywordToDisplay(m_name.str()));
    else
        m_name.Assign(ToDisplayText(m_name.str()));
    if (m_moduleRecord) {
        if (!PinListRead(m_outputs, device))
            return false;
        // Each optional field must be read exactly for the versions that contain it; one field too
        // many or too few would shift everything after it.
        if (LadderFileVersion() >= 54) {
            int32_t reserved = 0;
            if (!ReadInt32(device, reserved))
                return false;
            m_reservedWord = reserved;
        }
    }
    if (LadderFileVersion() >= 141 && !m_comment.ReadShort(device))
        return false;
    // The module may have changed since the file was written, so the pins are fitted to its
    // present signature. With no edit information the call works on the name alone.
    ApplyFieldText(m_name.str(), nullptr, nullptr);
    return true;
}

// Writes the fields in the order in which Load reads them for the current version; a field added
// here needs a matching version test there.
bool NewBoxExpr::Save(SERDEV &device, bool lastInList)
{
    int type = GetTypeCode();
    // A box of no recognised kind still gets a valid type byte, so that its record can be read
    // back.
    if (type == 0)
        type = TypeNamedBox;
    if (!WriteTypeByte(device, type, lastInList))
        return false;
    if (type == TypeModuleBox && !String(ToFileText(m_instance.str())).WriteShort(device))
        return false;
    if (!WriteElementList(m_inputs, device))
        return false;
    // Operators, timers and counters are stored under their internal keyword, other names as
    // converted text.
    const std::string name = type == TypeOperatorBox || IsTimerOrCounter() ? Host().KeywordFromDisplay(m_name.str())
                                                                           : ToFileText(m_name.str());
    if (!String(name).WriteShort(device))
        return false;
    if (type == TypeModuleBox && (!PinListWrite(m_outputs, device) || !WriteInt32(device, 0)))
        return false;
    return m_comment.WriteShort(device);
}

// The copy is deep: inputs and outputs are cloned, and empty slots are copied as null so that the
// pin positions and the on-rung state survive.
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

// Works like fitInputs, but the count must leave out the signature's first output, and it must not
// be negative.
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

// Adapts the pins to a new box name. The result is 1 when the inputs and outputs can stay and 2
// when pins were added or removed by fitting, so the caller can tell that the layout changed.
// Edits of fields other than the name (index 0 or 0xFFFF) are ignored.
int NewBoxExpr::ApplyFieldText(std::string_view text, EditInfo *info, String *editText)
{
    if (info && info->index != 0 && info->index != 0xFFFF)
        return 1;
    int code = 0;
    const int cls = FirstTokenClass(text, &code);
    if (cls == TokenKeyword || cls == TokenDeclared) {
        // Declared names take the input count of one fixed operator code, as the tokenizer's own
        // code is not used for them.
        if (cls == TokenDeclared)
            code = 162;
        const int n = OperatorInputCount(code);
        int result = 1;
        while (m_inputs.GetCount() < n) {
            AppendInput(new OperandExpr("???"));
            result = 2;
        }
        // Code 136 may keep more inputs than its minimum; for the others the surplus is deleted
        // from the end.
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
    // The empty case is handled apart because fitOutputs(-1) would loop forever: a list cannot
    // shrink below zero items.
    if (sig->outputs.empty())
        m_outputs.RemoveAll(true);
    else if (fitOutputs(static_cast<int>(sig->outputs.size()) - 1) == 2)
        result = 2;
    // A module call needs an instance, so a missing one gets the placeholder for the user to
    // replace.
    if (m_instance.IsEmpty())
        m_instance.Assign("???");
    return result;
}

// Writes "l(" and the inputs, with the operator placed according to its code; the closing
// parenthesis is not written here. Names that are not keywords produce nothing.
void NewBoxExpr::generateOperatorText(SERDEV &device, int networkIndex)
{
    int code = 0;
    if (FirstTokenClass(m_name.str(), &code) != TokenKeyword)
        return;
    auto write = [&](std::string_view text) { device.Write(text.data(), static_cast<int>(text.size())); };
    // These operators stand between the inputs, so any number of inputs can be chained: with code
    // 98, inputs A and B give the text of A, then " u", then the text of B.
    if ((code >= 11 && code <= 14) || (code >= 98 && code <= 100)) {
        write("l(");
        for (int i = 0; i < m_inputs.GetCount(); ++i) {
            // The separator goes by position and is written even before an empty slot. Normalize
            // removes the empty slots of operator boxes, which keeps a separator from standing
            // without its operand.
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
    // These operators follow their first input instead: code 131 gives the first input, " z3",
    // then the remaining inputs. Code 65 writes its inputs with nothing between them.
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

// Slot 0 is the enable line and slots 1 and 2 are the operands, so the operator goes after slot 1.
// With slot 0 empty, a > b is written as the text of a, ">" and the text of b after the
// parenthesis, which the caller closes.
void NewBoxExpr::GenerateRelation(SERDEV &device, int networkIndex, int atRoot)
{
    device.Write("(", 1);
    for (int i = 0; i < m_inputs.GetCount(); ++i) {
        if (ExprTree *input = m_inputs.GetAt(i))
            input->GenerateText(device, networkIndex, atRoot);
        if (i == 1)
            device.Write(m_name.GetText(), m_name.Length());
    }
}

void NewBoxExpr::generateModuleText(SERDEV &device, int networkIndex, int atRoot)
{
    auto write = [&](std::string_view text) { device.Write(text.data(), static_cast<int>(text.size())); };
    if (IsCompareBox()) {
        GenerateRelation(device, networkIndex, atRoot);
        device.WriteLine(")");
        return;
    }
    // Timers and counters are written as their instance and the first input alone; further inputs
    // and the outputs do not appear in the text.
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
        // A gap is bridged by a placeholder only if a filled operand follows directly: an empty
        // first input before a filled second one gives "mO32". Otherwise the input list ends here,
        // and later inputs are not written.
        if (isEmptyOperand(input)) {
            const ExprTree *next = m_inputs.GetAt(n);
            if (n == count || !next || !next->IsOperand() || isEmptyOperand(next))
                break;
            device.WriteLine(plat::format("mO%d", n + 31));
            continue;
        }
        write("m");
        input->GenerateText(device, networkIndex, atRoot);
        device.WriteLine("");
    }
    // Unnamed outputs are skipped, but the number follows the position: the first item named X
    // gives "l(O33 qX)", and the second is O34 whether or not the first was written.
    for (int k = 0; k < m_outputs.GetCount(); ++k) {
        const OutputItem *item = m_outputs.GetAt(k);
        if (item->GetName().IsEmpty())
            continue;
        write("l(");
        write(plat::format("O%d q", k + 33));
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

// Empty slots are removed from operator boxes only. In the other boxes a slot stands for a fixed
// pin, and an empty slot 0 marks a module box on the rung. The loop runs backwards because each
// removal moves the later slots down.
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

// The box counts as containing itself, so a caller can use this to keep an element from being
// moved into its own subtree.
bool NewBoxExpr::Contains(const ExprTree *element) const
{
    if (element == this)
        return true;
    for (const ExprTree *input : m_inputs)
        if (input && input->Contains(element))
            return true;
    return false;
}

// Numbers the inputs first, then the box, then its outputs. With the counter at 4 and two inputs
// that take one number each, the inputs get 4 and 5, the box 6 and the outputs start at 7.
void NewBoxExpr::Number(int &counter)
{
    int code = 0;
    const bool keyword = FirstTokenClass(m_name.str(), &code) == TokenKeyword;
    // These operators take no number, and nothing below them does either.
    if (keyword && (code == 139 || code == 140 || code == 154))
        return;
    // Code 138 leaves out its inputs, but the box itself is still numbered.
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
                // Inputs of these two types run on a throwaway counter, so they use up none of the
                // program's numbers.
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

// Refits the box if the changed module is its own, then passes the change on to the inputs, since
// calls may be nested. Returns 1 when a list was rebuilt here or below, even if each pin kept its
// place.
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
            // The new arrangement is built aside, so elements can change places without
            // overwriting each other. With old pins A, B, C and new pins C, A, the elements of C
            // and A take slots 0 and 1 and the element of B is deleted.
            std::vector<Element *> placed(newPins.size() > firstPin ? newPins.size() - firstPin : 0, nullptr);
            const int count = slots.GetCount();
            for (int i = 0; i < count; ++i) {
                Element *element = slots.GetAt(i);
                // Item 0 of the outputs belongs to the signature's second output, and firstPin
                // makes up for that shift.
                const size_t oldIndex = static_cast<size_t>(i) + firstPin;
                size_t target = placed.size();
                if (before && oldIndex < oldPins.size()) {
                    for (size_t k = firstPin; k < newPins.size(); ++k)
                        if (CompareNames(newPins[k].name, oldPins[oldIndex].name) == 0)
                            target = k - firstPin;
                } else if (!before && static_cast<size_t>(i) < placed.size()) {
                    target = static_cast<size_t>(i);
                }
                // The first element to claim a place keeps it; one without a place, or arriving
                // second, is destroyed.
                if (target < placed.size() && !placed[target])
                    placed[target] = element;
                else
                    delete element;
            }
            // Emptied without deleting: the survivors are now held by placed and the others are
            // already gone.
            slots.RemoveAll(false);
            for (Element *element : placed)
                slots.Append(element ? element : makeEmpty());
            changed = 1;
        };
        if (type == TypeNamedBox || type == TypeModuleBox) {
            // Must be noted before the rematch, which fills each empty slot with a placeholder.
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
            // The rematch appends to the list directly, so new placeholders do not yet know their
            // program.
            for (ExprTree *input : m_inputs)
                if (input)
                    input->SetOwner(m_owner);
        }
        // The first output is drawn as the result line and has no item, hence the first pin of 1.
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

// Fits the box to the present signature when no earlier one is at hand; no old signature is given,
// so the pins keep their positions. Returns 0 when the module is unknown.
int NewBoxExpr::RefreshCalls()
{
    const ModuleSignature *sig = GetPOU();
    if (!sig)
        return 0;
    SignatureChange change;
    change.moduleName = m_name.str();
    change.newSignature = sig;
    return UpdateCalls(change);
}

// The height below the name row, and below the enable row if there is one. For module boxes it
// comes from the body rectangle, so it is valid only after Draw: a body of 80 pixels with an
// enable row and a grid unit of 16 leaves 48.
int NewBoxExpr::GetPinAreaHeight() const
{
    const int u = GridUnit();
    if (IsModuleCall())
        return m_bodyRect.Height() - (m_enableInput ? 2 * u : u);
    return m_inputs.GetCount() * u;
}

int NewBoxExpr::MeasureHeadWidth(LadderCanvas &canvas)
{
    const int u = GridUnit();
    const ModuleSignature *sig = GetPOU();
    if (!sig)
        return m_name.Length() < 4 ? 3 * u : m_name.TextWidth(canvas) + 6;
    // Input and output names face each other inside the box, so the widest of either list is
    // counted twice. With a grid unit of 16, a widest pin of 30 and a name of 50 pixels, the width
    // is the maximum of 66, 76 and 48, that is 76.
    int widest = 0;
    for (const auto *pins : {&sig->inputs, &sig->outputs})
        for (const ModuleSignature::Pin &pin : *pins) {
            // An input-output parameter needs room for its mark.
            const int extra = pin.varClass == 3 ? canvas.TextHeight() : 0;
            widest = std::max(widest, canvas.TextWidth(pin.name) + extra);
        }
    int width = std::max({m_name.TextWidth(canvas) + u, u + 2 * widest, 3 * u});
    if (IsModuleCall()) {
        width = std::max(width, m_instance.TextWidth(canvas));
        // The module's picture sits inside the head, unscaled.
        if (const LBitmap *bitmap = moduleBitmap())
            width += bitmap->width;
    }
    return width;
}

// Bitmaps without an area are treated as missing, so callers need to test for null only.
const LBitmap *NewBoxExpr::moduleBitmap() const
{
    if (!GetPOU())
        return nullptr;
    const LBitmap *bitmap = Host().FindModuleBitmap(m_name.str());
    return bitmap && bitmap->width > 0 && bitmap->height > 0 ? bitmap : nullptr;
}

// With a character height of 16 and a grid unit of 8, 40 pixels become 20. A character height of 0
// would divide by zero and returns the size unchanged.
int NewBoxExpr::scaledToGrid(int pixels)
{
    // The bitmap is drawn for the editor font's height; unscaled when the grid unit equals it.
    const int charHeight = Paint().charHeight;
    if (charHeight <= 0 || GridUnit() == charHeight)
        return pixels;
    return static_cast<int>(static_cast<long long>(pixels) * GridUnit() / charHeight);
}

// Operands share one column next to the box, while each nested circuit adds a grid unit for its
// own vertical wire. With a grid unit of 16, circuits of 100 and 60 and operands up to 40 pixels,
// the width is 100 + 32 + 8 + 40 = 180. drawInputs lays out its columns by the same sum, so change
// both together.
int NewBoxExpr::inputsWidth(LadderCanvas &canvas)
{
    const int u = GridUnit();
    int operands = 0;
    int circuits = 0;
    int count = 0;
    for (ExprTree *input : m_inputs) {
        if (!input)
            continue;
        const int w = input->MeasureWidth(canvas, 0);
        if (input->IsOperand()) {
            operands = std::max(operands, w);
        } else {
            circuits = std::max(circuits, w);
            ++count;
        }
    }
    return circuits + count * u + u / 2 + operands;
}

int NewBoxExpr::MeasureWidth(LadderCanvas &canvas, int)
{
    int width = inputsWidth(canvas) + MeasureHeadWidth(canvas);
    if (IsModuleCall()) {
        width += PinListTextWidth(m_outputs, canvas, m_owner);
        // A box on the rung is drawn half a grid unit further left to leave room for its result
        // line; this is that half unit.
        if (m_inputs.GetCount() > 0 && !m_inputs.GetAt(0))
            width += GridUnit() / 2;
    }
    return width;
}

// Counts in grid rows. With one text row, a module box on the rung with three slots, two of them
// one-row operands, needs 3 + 3 = 6 rows, and four output items raise that to 7.
int NewBoxExpr::MeasureHeight(int context)
{
    const PaintParams &p = Paint();
    const int t = p.textRows + 2;
    const int slots = m_inputs.GetCount();
    const bool slot0Empty = slots > 0 && !m_inputs.GetAt(0);
    int rows = 0;
    for (ExprTree *input : m_inputs)
        if (input) {
            const int h = input->MeasureHeight(context);
            // An operand one row high fits beside its own pin and is covered by the slot count
            // below; taller inputs are stacked and add their full height.
            if (h > 1)
                rows += h;
        }
    if (m_enableInput || slot0Empty)
        rows += t;
    rows = std::max(rows, slot0Empty ? slots + t : slots + 2);
    if (m_enableInput)
        rows += 1;
    if (IsModuleCall()) {
        if (const LBitmap *bitmap = moduleBitmap()) {
            const int u = GridUnit();
            const int b = scaledToGrid(bitmap->height);
            // Adds rows until the picture fits with two more rows to spare: a picture of 50 pixels
            // at a grid unit of 16 needs 82, so 4 rows grow to 6. A grid unit of 0 would never end
            // the loop, hence the test.
            while (u > 0 && rows * u < b + 2 * u)
                ++rows;
        }
        rows = std::max(rows, m_outputs.GetCount() + t);
        if (m_enableInput)
            rows += 1;
        if (p.commentFields && !IsTimerOrCounter())
            rows += p.boxCommentRows;
    }
    return rows;
}

LRect NewBoxExpr::headRect() const
{
    // The stored head moved down to the enable row; the name sits one row higher.
    return m_enableInput ? m_rect.Moved(0, -GridUnit()) : m_rect;
}

static LRect shrunk(const LRect &r)
{
    return {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

// Draws operands directly at their pins, and nested circuits one below another further left, each
// joined to its pin by a wire with two bends.
void NewBoxExpr::drawInputs(LadderCanvas &canvas, int left, int head, Network *network)
{
    const int u = GridUnit();
    const int h = u / 2;
    const int e = m_enableInput ? 1 : 0;
    int widestOperand = 0;
    int circuits = 0;
    for (ExprTree *input : m_inputs) {
        if (!input)
            continue;
        if (input->IsOperand())
            widestOperand = std::max(widestOperand, input->MeasureWidth(canvas, 0));
        else
            ++circuits;
    }
    // The right edge of the nested circuits; between it and the operands lies one wire column per
    // circuit.
    const int xc = left - h - widestOperand - circuits * u;
    const bool slot0Empty = m_inputs.GetCount() > 0 && !m_inputs.GetAt(0);
    // Circuits start three rows lower when the enable or rung line runs along the top, so that
    // they do not cover it.
    int r = head + (m_enableInput || slot0Empty ? 3 * u : 0);
    int j = 0;
    for (int i = 0; i < m_inputs.GetCount(); ++i) {
        ExprTree *input = m_inputs.GetAt(i);
        if (!input)
            continue;
        // The middle of pin row i. With head at 100, a grid unit of 16 and no enable row, input 1
        // lies at 100 + 32 + 8 = 140.
        const int yi = head + (e + 1 + i) * u + h;
        if (input->IsOperand()) {
            if (input->IsNegated())
                canvas.Ellipse({left - h, yi - h / 2, left, yi + h / 2}, LPen::Black);
            else
                canvas.Line(left, yi, left - h, yi, LPen::Black);
            input->MeasureWidth(canvas, 0);
            input->Draw(canvas, left - h, yi - h, network, 1);
            continue;
        }
        input->MeasureWidth(canvas, 0);
        input->Draw(canvas, xc, r, network, 1);
        const int c = r + u + h;
        // Wires that rise from the pin to the circuit take their columns from right to left, those
        // that descend from left to right, so that neighbouring wires bending the same way do not
        // cross.
        const int xj = yi > c ? left - h - widestOperand - j * u : xc + h + j * u;
        int start = left;
        if (input->IsNegated()) {
            canvas.Ellipse({left - h, yi - h / 2, left, yi + h / 2}, LPen::Black);
            start = left - h;
        }
        canvas.Line(start, yi, xj, yi, LPen::Black);
        canvas.Line(xj, yi, xj, c, LPen::Black);
        canvas.Line(xj, c, xc - 1, c, LPen::Black);
        // The next circuit starts below the full height of this one.
        r += input->MeasureHeight(0) * u;
        ++j;
    }
}

// Draws leftwards from the right edge xRight and records the rectangles that editing and hit
// testing use. Measuring must reserve the same space: a change in the spacing here needs the same
// change in MeasureWidth and MeasureHeight.
void NewBoxExpr::Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int)
{
    const int type = GetTypeCode();
    if (type == 0)
        return;
    PaintParams &p = Paint();
    const int u = GridUnit();
    const int h = u / 2;
    const int e = m_enableInput ? 1 : 0;
    // With an enable input the name row lies one row above yTop, so that the enable row is level
    // with the rung.
    const int head = yTop - e * u;
    const int givenRight = xRight;
    const ModuleSignature *sig = GetPOU();
    const int wh = MeasureHeadWidth(canvas);
    // Operator and named boxes have no output pins, instance or comment field to draw, so they are
    // finished in this branch.
    if (type != TypeModuleBox) {
        if (type == TypeOperatorBox)
            DrawNumberMarker(canvas, xRight, head, m_number, m_owner);
        m_rect = {xRight - wh, head, xRight, head + u};
        const LRect inner = shrunk(m_rect);
        const int tw = m_name.TextWidth(canvas);
        DrawSyntaxColoured(canvas, (m_rect.left + m_rect.right - tw) / 2, head + 1, m_name.str(),
                           type == TypeOperatorBox ? &inner : nullptr);
        const int rows = std::max(m_inputs.GetCount() + 1 + e, 2);
        m_bodyRect = {m_rect.left, head, xRight, head + rows * u};
        canvas.Rectangle(m_bodyRect, LPen::Black, ColourNone);
        if (type == TypeNamedBox && sig)
            for (int j = 0; j < m_inputs.GetCount() && j < static_cast<int>(sig->inputs.size()); ++j)
                canvas.Text(m_rect.left + 2, head + (e + 1 + j) * u, sig->inputs[static_cast<size_t>(j)].name,
                            ColourBlack);
        if (m_enableInput) {
            if (type == TypeNamedBox) {
                const LRect row = shrunk({m_rect.left, head + u, m_rect.right, head + 2 * u});
                canvas.Text(m_rect.left + 2, head + u + 1, "EN", ColourBlack, ColourNone, &row);
            }
            // From here on m_rect denotes the enable row; pin rectangles are counted from it, and
            // headRect moves back up to reach the name.
            m_rect = m_rect.Moved(0, u);
            const int w = MeasureWidth(canvas, 0);
            canvas.Line(m_rect.left, m_rect.top + h, xRight - h - w, m_rect.top + h,
                        p.monitoringActive ? p.flowPens.Top() : LPen::Black);
        }
        drawInputs(canvas, m_rect.left, head, network);
        return;
    }
    // An empty slot 0 means that the rung line itself enters the box. In that case it also shows
    // the flow, and half a grid unit is kept free on the right.
    const bool onRung = m_inputs.GetCount() > 0 && !m_inputs.GetAt(0);
    LPen outgoing = LPen::Undetermined;
    if (onRung) {
        xRight -= h;
        outgoing = GetFlowPen();
    }
    const int wo = PinListTextWidth(m_outputs, canvas, m_owner);
    // The output side needs one row more than it has items, because the result line occupies its
    // first row. Three inputs and one output with an enable row make 3 + 1 + 1 = 5 rows.
    const int m = std::max(m_inputs.GetCount(), m_outputs.GetCount() + 1);
    m_rect = {xRight - wo - wh, head, xRight - wo, head + u};
    const int left = m_rect.left;
    const int right = m_rect.right;
    m_commentRect = {};
    if (p.commentFields && p.boxCommentRows > 0) {
        m_commentRect = {left + 1, head + 1 - p.boxCommentRows * u, right - 1, head + 1};
        if (sig && sig->kind == ModuleSignature::FunctionBlock)
            m_commentRect = m_commentRect.Moved(wh, p.boxCommentRows * u);
        m_commentRect = m_commentRect.Moved(0, -6);
        canvas.Rectangle(m_commentRect, LPen::None, CommentBackground);
        DrawWrappedText(canvas, m_commentRect, displayComment(), CommentColour, ColourNone);
    }
    const LBitmap *bitmap = moduleBitmap();
    const int bw = bitmap ? scaledToGrid(bitmap->width) - 1 : 0;
    const int bh = bitmap ? scaledToGrid(bitmap->height) - 1 : 0;
    canvas.Text((left + right - m_name.TextWidth(canvas)) / 2, head + 1, m_name.str(), ColourBlack);
    m_instanceRect = {};
    if (sig && sig->kind != ModuleSignature::Program) {
        LRect cell{left, head - u, right, head};
        // Centres the cell on the box and fits it to the text: over a box 60 wide, a text of 80
        // gives a difference of 10 and the cell grows by 10 on each side. A shorter text makes the
        // difference negative and the cell narrower.
        const int diff = (m_instance.TextWidth(canvas) - cell.Width()) / 2;
        cell.left -= diff;
        cell.right += diff;
        canvas.Text(cell.left, cell.top, m_instance.str(),
                    Host().IsKnownOperand(m_instance.str()) ? ColourBlack : LColour(0x0000FF));
        // A very short or empty instance name would leave hardly any area to click, as this cell
        // is also the hit area.
        if (cell.Width() < u) {
            cell.left -= h;
            cell.right += h;
        }
        m_instanceRect = cell;
    }
    int n = m + 1 + e;
    int bottom = head + n * u;
    // Makes the body high enough for the name row and the picture. The loop needs a positive grid
    // unit, which NetworkListWindow::Paint ensures with its lower bound of 1.
    while (bottom - head < u + bh) {
        ++n;
        bottom += u;
    }
    if (bitmap && bw > 0 && bh > 0) {
        // The screen gets the scaled bitmap; other devices draw it from its file in its own size.
        if (canvas.IsRasterDisplay()) {
            canvas.DrawBitmap({(left + right - bw) / 2, bottom - bh - 2, (left + right - bw) / 2 + bw, bottom - 2},
                              *bitmap, {0, 0, bitmap->width, bitmap->height});
        } else {
            DrawBitmapFile(canvas, ModuleBitmapPath(m_name.str()), (left + right - bitmap->width) / 2,
                           bottom - bitmap->height - 2, bitmap->width, bitmap->height);
        }
    }
    m_bodyRect = {left, head, right, bottom};
    canvas.Rectangle(m_bodyRect, LPen::Black, ColourNone);
    if (m_enableInput) {
        canvas.Text(left + 2, head + u + 1, "EN", ColourBlack);
        m_rect = m_rect.Moved(0, u);
        const int w = MeasureWidth(canvas, 0);
        canvas.Line(left, m_rect.top + h, xRight - h - w, m_rect.top + h,
                    p.monitoringActive ? p.flowPens.Top() : LPen::Black);
    }
    // Items start one row below the result line. Their text rectangles are kept, as GetOutputX and
    // CollectRects read them.
    for (int k = 0; k < m_outputs.GetCount(); ++k) {
        OutputItem *item = m_outputs.GetAt(k);
        const LRect row{right + u, head + (e + 2 + k) * u, right + u + wo, head + (e + 3 + k) * u};
        DrawLiveOperandText(canvas, m_owner, row, item->GetName().str(), item->GetWatchLine(), item->GetNumber(),
                            false);
        item->SetTextRect(row);
        const int mid = row.top + h;
        // The flags combine: set/reset with inversion shows "R", set/reset alone "S", and
        // inversion alone a circle.
        if (item->TestFlags(OutputItem::SetReset)) {
            const LRect square{right - 1, row.top, right + u - 2, row.bottom - 1};
            canvas.Line(square.left, square.top, square.right, square.top, LPen::Black);
            canvas.Line(square.right, square.top, square.right, square.bottom, LPen::Black);
            canvas.Line(square.left, square.bottom, square.right, square.bottom, LPen::Black);
            const char *letter = item->TestFlags(OutputItem::Inverted) ? "R" : "S";
            canvas.Text((square.left + square.right - canvas.TextWidth(letter)) / 2, square.top, letter, ColourBlack);
        } else if (item->TestFlags(OutputItem::Inverted)) {
            canvas.Ellipse({right + u - h - 1, row.top + h / 2, right + u - 1, row.bottom - h / 2 - 1}, LPen::Black);
            canvas.Line(right + u - h - 1, mid, right - 1, mid, LPen::Black);
        } else {
            canvas.Line(right + u - 1, mid, right - 1, mid, LPen::Black);
        }
    }
    drawInputs(canvas, left, head, network);
    const int y0 = head + (e + 1) * u + h;
    int resultStart = right;
    if (onRung && IsNegated()) {
        canvas.Ellipse({right, y0 - h / 2, right + h, y0 + h / 2}, LPen::Black);
        resultStart = right + h;
    }
    LPen resultPen = LPen::Black;
    // While monitoring, a pen chosen for a parallel branch takes precedence over the box's own
    // flow.
    if (onRung && p.monitoringActive)
        resultPen = p.parallelOutPen != LPen::None ? p.parallelOutPen : outgoing;
    canvas.Line(resultStart, y0, givenRight, y0, resultPen);
    if (onRung) {
        const int w = MeasureWidth(canvas, 0);
        // Bit 2 records that the marker behind the box accepts the current drag, bit 1 the marker
        // in front of it; both are worked out again at each drawing.
        m_stateBits = 0;
        const bool droppable = CanDropOn(this, network, 0);
        if (droppable && DrawDropMarker(canvas, network, givenRight - h, y0))
            m_stateBits |= 2;
        canvas.Line(left, y0, givenRight - w, y0, p.monitoringActive ? p.flowPens.Top() : LPen::Black);
        if (droppable && DrawDropMarker(canvas, network, givenRight - w + u, y0))
            m_stateBits |= 1;
        // Pushed last, because the incoming line above still has to take the previous element's
        // pen from the top of the stack.
        if (p.monitoringActive)
            p.flowPens.Push(outgoing);
    }
}

// An own comment wins unless it starts with an apostrophe. That sign marks a text taken from the
// module, so it is fetched again from the host and shown with the apostrophe in front.
std::string NewBoxExpr::displayComment() const
{
    if (IsCompareBox() || IsTimerOrCounter())
        return GetDisplayComment(m_instance, m_comment);
    if (!m_comment.IsEmpty() && m_comment.GetText()[0] != '\'')
        return m_comment.str();
    const std::string pouComment = Host().GetModuleComment(m_name.str());
    return pouComment.empty() ? std::string() : "'" + pouComment;
}

// Tells whether current leaves the box. Undetermined stands for a value that is not known, for
// instance without monitoring or when the box does not sit on the rung.
LPen NewBoxExpr::GetFlowPen()
{
    if (!IsModuleCall())
        return LPen::NoFlow;
    if (m_inputs.GetCount() == 0 || m_inputs.GetAt(0))
        return LPen::Undetermined;
    const bool monitoring = Paint().monitoringActive;
    auto valueOf = [](const WatchLine *line, int &value) {
        if (!line)
            return false;
        bool valid = false;
        const std::vector<unsigned char> &bytes = line->GetValue(valid);
        if (!valid)
            return false;
        // Puts the bytes together with the lowest first and uses at most four. The bytes FE FF
        // give 0xFFFE, which the 16-bit conversion below turns into -2.
        uint32_t v = 0;
        for (size_t i = 0; i < bytes.size() && i < 4; ++i)
            v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        // Sign-extended from the value's own size.
        if (bytes.size() == 1)
            value = static_cast<int8_t>(v);
        else if (bytes.size() == 2)
            value = static_cast<int16_t>(v);
        else
            value = static_cast<int32_t>(v);
        return true;
    };
    if (IsCompareBox()) {
        int a = 0;
        int b = 0;
        // Slots 1 and 2 hold the operands, the same positions as in GenerateRelation.
        if (!monitoring || !valueOf(m_watchLines[1], a) || !valueOf(m_watchLines[2], b))
            return LPen::Undetermined;
        const std::string &op = m_name.str();
        bool holds = false;
        if (op == ">")
            holds = a > b;
        else if (op == ">=")
            holds = a >= b;
        else if (op == "<")
            holds = a < b;
        else if (op == "<=")
            holds = a <= b;
        else if (op == "=")
            holds = a == b;
        else if (op == "<>")
            holds = a != b;
        else
            return LPen::Undetermined;
        return holds ? LPen::Flow : LPen::NoFlow;
    }
    if (!monitoring || !m_watchLines[0])
        return LPen::Undetermined;
    bool valid = false;
    const std::vector<unsigned char> &bytes = m_watchLines[0]->GetValue(valid);
    if (!valid)
        return LPen::Undetermined;
    // Other module boxes follow their first output, whose watch line is kept at index 0; a negated
    // result turns it round, so a value of 1 then shows no flow.
    const bool on = !bytes.empty() && bytes[0] != 0;
    return on != IsNegated() ? LPen::Flow : LPen::NoFlow;
}

// Watch lines are stored under their slot number, since GetFlowPen looks for the operands at 1 and
// 2 and for the first output at 0.
void NewBoxExpr::CreateWatchLines(WatchList &watchList)
{
    const bool moduleCall = IsModuleCall();
    if (moduleCall && IsCompareBox()) {
        for (int slot = 0; slot < 3 && slot < m_inputs.GetCount(); ++slot) {
            const ExprTree *input = m_inputs.GetAt(slot);
            if (slot == 0 && !input)
                continue;
            const char *name = input && input->IsOperand() ? static_cast<const OperandExpr *>(input)->GetText().GetText() : "";
            m_watchLines[slot] = MakeWatchLine(new WordType(), name);
            watchList.Add(m_watchLines[slot]);
        }
    }
    if (moduleCall) {
        const ModuleSignature *sig = GetPOU();
        if (sig && !sig->outputs.empty()) {
            // The first output is addressed through the instance: instance T1 with an output Q is
            // watched as "T1.Q".
            const std::string name = m_instance.str() + "." + sig->outputs.front().name;
            m_watchLines[0] = MakeWatchLine(new WordType(), name.c_str());
            watchList.Add(m_watchLines[0]);
        }
        PinListCreateWatchLines(m_outputs, &watchList);
    }
    int code = 0;
    // Number gives no numbers below this operator either, so its inputs are left out of monitoring
    // in both places.
    if (GetTypeCode() == TypeOperatorBox && FirstTokenClass(m_name.str(), &code) == TokenKeyword && code == 139)
        return;
    for (ExprTree *input : m_inputs)
        if (input)
            input->CreateWatchLines(watchList);
}

// Output items use the indexes from -2 downwards: -2 is item 0 and -3 is item 1. Values from -1
// upwards belong to the box's other fields and have no watch line here.
WatchLine *NewBoxExpr::GetWatchLine(const EditInfo &info) const
{
    if (!IsModuleCall() || info.index >= -1)
        return nullptr;
    const OutputItem *item = m_outputs.GetAt(-info.index - 2);
    return item ? item->GetWatchLine() : nullptr;
}

bool NewBoxExpr::CanAcceptDrop(const DragInfo &info)
{
    for (ExprTree *input : m_inputs)
        if (input && input->CanAcceptDrop(info))
            return true;
    return false;
}

// Offers the drop to each input and not just to the first one that would accept it, leaving the
// decision to the elements.
void NewBoxExpr::Drop(const DragInfo &info)
{
    for (ExprTree *input : m_inputs)
        if (input)
            input->Drop(info);
}

// Tests the box, then the nested inputs, then the module's own fields. The later field tests run
// even after an earlier hit and replace its result, since those fields can lie over other areas.
bool NewBoxExpr::HitTest(int x, int y, EditInfo &info, ExprTree **slotRef)
{
    const int u = GridUnit();
    const int h = u / 2;
    const int type = GetTypeCode();
    const LRect head = headRect();
    const LRect body{head.left - h, head.top, head.right, m_rect.bottom + GetPinAreaHeight()};
    bool result = false;
    if (body.Contains(x, y)) {
        if (head.Contains(x, y)) {
            result = FillEditInfo(info, 0, &m_name, slotRef) != 0;
        } else if (x < head.left) {
            // At a grid unit of 16, a point 20 pixels below the name row gives pin 1 and edit
            // index 2. Integer division turns a small negative distance into 0 as well, so the
            // next line must also check y.
            const int pin = (y - m_rect.bottom) / std::max(u, 1);
            if (y >= m_rect.bottom && pin < m_inputs.GetCount())
                result = FillEditInfo(info, pin + 1, nullptr, slotRef) != 0;
        } else {
            result = FillEditInfo(info, 0, nullptr, slotRef) != 0;
        }
    }
    if (!result)
        for (int i = 0; i < m_inputs.GetCount(); ++i)
            if (ExprTree *input = m_inputs.GetAt(i))
                if (input->HitTest(x, y, info, m_inputs.GetSlot(i))) {
                    result = true;
                    break;
                }
    if (type == TypeModuleBox) {
        if (m_instanceRect.Contains(x, y))
            return FillEditInfo(info, -1, &m_instance, slotRef) != 0;
        if (Paint().commentFields && m_commentRect.Contains(x, y))
            return FillEditInfo(info, 1, &m_comment, slotRef) != 0;
        if (PinListHitTest(m_outputs, x, y, info, slotRef, this)) {
            // The pin list counts its items from 1; the complement turns 1 into -2 and 2 into -3,
            // the output indexes that FillEditInfo and GetWatchLine expect.
            info.index = ~info.index;
            if (!info.field) {
                info.rect.left = std::max(info.rect.left, info.rect.right - u);
                info.rect.top += 1;
            }
            return true;
        }
    }
    // The name is entered again even if the body test has already found it, because this field
    // needs its own flags and rectangle.
    if ((type == TypeNamedBox || type == TypeModuleBox) && head.Contains(x, y)) {
        FillEditInfo(info, 0, &m_name, slotRef);
        info.fieldFlags = FieldFlagsBoxName;
        info.relayout = 0;
        info.rect = shrunk(head);
        return true;
    }
    return result;
}

// The index and the field together choose the target: 0 is the name with a field and the body
// without one, 1 and up are input pins, -1 is the instance and -2 downwards are outputs. On a
// module box, index 1 with a field means the comment while comments are shown. Returns 0 when no
// target fits.
int NewBoxExpr::FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef)
{
    const int u = GridUnit();
    const int h = u / 2;
    const int type = GetTypeCode();
    if ((type == TypeNamedBox || type == TypeModuleBox) && index == 0xFFFF) {
        info.rect = shrunk(headRect());
        info.fieldFlags = FieldFlagsBoxName;
        info.relayout = 0;
        return 1;
    }
    if (type == TypeModuleBox) {
        if (index == -1) {
            // The general part is filled first, because the lines after it replace its rectangle
            // and flags.
            ExprTree::FillEditInfo(info, index, field, slotRef);
            info.rect = m_instanceRect;
            info.fieldFlags = 0x10C00;
            info.relayout = 0;
            return 1;
        }
        if (index == 1 && field && Paint().commentFields) {
            ExprTree::FillEditInfo(info, index, field, slotRef);
            info.rect = m_commentRect;
            info.fieldFlags = 0;
            info.styleBits |= 1;
            info.background = CommentBackground;
            info.textColour = CommentColour;
            return 1;
        }
        if (index < -1 && m_outputs.GetAt(-index - 2)) {
            OutputItem *item = m_outputs.GetAt(-index - 2);
            PinListGetEditField(m_outputs, info, -index - 1, field ? &item->GetName() : nullptr, slotRef, this);
            info.index = index;
            return 1;
        }
    }
    ExprTree::FillEditInfo(info, index, field, slotRef);
    info.rect = m_rect;
    if (index >= 1 && index <= m_inputs.GetCount()) {
        // A pin's area is half a grid unit wide, to the left of the box and index rows down. With
        // m_rect at 100, 32, 160, 48 and a grid unit of 16, pin 1 covers 92, 48, 100, 64.
        info.rect = {m_rect.left - h, m_rect.top + index * u, m_rect.left, m_rect.bottom + index * u};
        return 1;
    }
    if (index != 0)
        return 0;
    if (field) {
        info.rect = shrunk(headRect());
        info.fieldFlags = FieldFlagsBoxName;
        info.relayout = type == TypeModuleBox ? 0 : 1;
    } else {
        LRect below{m_rect.left, m_rect.top + u, m_rect.right, m_rect.bottom + GetPinAreaHeight()};
        // A box without pins would have no height here, so it gets one row.
        if (below.IsEmpty())
            below.bottom += u;
        info.rect = shrunk(below);
    }
    return 1;
}

// There is no field argument to tell two meanings apart, so on a module box index 1 is the comment
// and not the first pin. An index that matches nothing leaves rect unchanged.
void NewBoxExpr::GetFieldRect(int index, LRect &rect)
{
    const int u = GridUnit();
    const int h = u / 2;
    if (IsModuleCall()) {
        if (index == -1) {
            rect = m_instanceRect;
            return;
        }
        if (index == 0xFFFF) {
            rect = m_rect;
            return;
        }
        if (index == 1) {
            rect = m_commentRect;
            return;
        }
        if (index < -1) {
            PinListGetItemRect(m_outputs, -index - 1, rect);
            return;
        }
    }
    if (index == 0)
        rect = shrunk(headRect());
    else if (index >= 1 && index <= m_inputs.GetCount())
        rect = {m_rect.left - h, m_rect.top + index * u, m_rect.left, m_rect.bottom + index * u};
}

// Adds the pins in both modes; pinsOnly leaves out the name and the instance. The body area is at
// least one row high, so a box without inputs still has one.
void NewBoxExpr::CollectRects(RectList &list, bool pinsOnly)
{
    const int u = GridUnit();
    const int h = u / 2;
    if (!pinsOnly)
        AddRect(list, headRect());
    if (IsModuleCall()) {
        if (!pinsOnly)
            AddRect(list, m_instanceRect);
        for (const OutputItem *item : m_outputs)
            AddRect(list, item->GetTextRect());
        if (Paint().commentFields)
            AddRect(list, m_commentRect);
    }
    AddRect(list, {m_rect.left, m_rect.bottom, m_rect.right,
                   m_rect.bottom + std::max(1, m_inputs.GetCount()) * u});
    for (int i = 1; i <= m_inputs.GetCount(); ++i)
        AddRect(list, {m_rect.left - h, m_rect.top + i * u, m_rect.left, m_rect.bottom + i * u});
    for (ExprTree *input : m_inputs)
        if (input)
            input->CollectRects(list, pinsOnly);
}

// The output rows share one width, so the right edge of the first stands for them all. The value
// comes from the last drawing.
int NewBoxExpr::GetOutputX() const
{
    if (IsModuleCall() && !m_outputs.IsEmpty())
        return m_outputs.GetAt(0)->GetTextRect().right;
    return m_rect.right;
}

int NewBoxExpr::GetAnchorPoint(int) const
{
    const LRect &r = IsModuleCall() ? m_instanceRect : m_rect;
    return PackPoint((r.left + r.right) / 2, r.top + GridUnit() / 2);
}

// Gives the pin area of a module box, one pixel inside: with m_rect at 100, 32, 160, 48, three
// inputs and a grid unit of 16 the result is 101, 49, 159, 95. For other boxes rect stays as the
// caller set it.
void NewBoxExpr::GetBounds(LRect &rect) const
{
    if (!IsModuleCall())
        return;
    const int u = GridUnit();
    LRect r = m_rect;
    r.bottom += m_inputs.GetCount() * u;
    r.top += u;
    if (r.IsEmpty())
        r.bottom += u;
    rect = shrunk(r);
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

// Wraps oldElement in a new element, which takes it over as its input. For an unknown command the
// result is null and oldElement still belongs to the caller.
ExprTree *CreateElementForCommand(int commandId, ExprTree *oldElement, const char *name)
{
    Marks().lastInsertedIndex = 0;
    ExprTree *created = nullptr;
    switch (commandId) {
    case CmdNewBox: {
        auto *box = new NewBoxExpr(name ? name : "???", nullptr, oldElement, false);
        if (const ModuleSignature *sig = box->GetPOU()) {
            // The constructor was told not to fill the inputs of module boxes, so the missing ones
            // are added here; for function boxes it has usually added them already.
            while (box->GetInputCount() < static_cast<int>(sig->inputs.size()))
                box->AppendInput(new OperandExpr("???"));
        } else {
            int code = 0;
            if (FirstTokenClass(box->GetNameText().str(), &code) != TokenKeyword) {
                // Neither a known module nor an operator: the box gets one placeholder beside the
                // old element.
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
    // Remembered for the code that selects or edits the element after the insertion; an unknown
    // command leaves the previous mark in place.
    Marks().lastInserted = created;
    return created;
}

} // namespace ladder

namespace ladder {

// Stops at the first part that reports a hit. Backwards, both the order of the parts and the order
// of the inputs are reversed, so stepping back passes the same places in the opposite order.
bool NewBoxExpr::FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef)
{
    auto own = [&] {
        // Timers and counters are searched by instance, other boxes by name; -1 and 0 are the
        // matching indexes of FillEditInfo.
        return IsTimerOrCounter() ? FindInField(request, editor, state, this, -1, &m_instance, slotRef)
                                  : FindInField(request, editor, state, this, 0, &m_name, slotRef);
    };
    auto outputs = [&] {
        return GetTypeCode() != TypeOperatorBox
            && PinListFindReplace(m_outputs, request, editor, state, this, slotRef) != 0;
    };
    auto inputs = [&](bool forward) {
        const int count = m_inputs.GetCount();
        for (int k = 0; k < count; ++k) {
            const int i = forward ? k : count - 1 - k;
            if (ExprTree *input = m_inputs.GetAt(i))
                if (input->FindNext(request, editor, state, m_inputs.GetSlot(i)))
                    return true;
        }
        return false;
    };
    if (SearchesForward(request))
        return own() || outputs() || inputs(true);
    return inputs(false) || outputs() || own();
}

} // namespace ladder
