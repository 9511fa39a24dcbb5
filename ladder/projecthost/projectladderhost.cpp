/*
 * Passes the ladder library's questions on to global functions of the project, converting texts on
 * the way. String views become bounded, zero-terminated copies going in, and results written to
 * 256-byte buffers become std::string coming out. Text results go through pointers that may be
 * null, for callers that want only the return value. InstallProjectLadderHost registers the one
 * host object through which the library reaches all this.
 */
#include "ladder/projecthost/projectladderhost.h"

#include "project/hostoperands.h"
#include "project/operand.h"

namespace {

// The project functions take zero-terminated texts of at most 255 characters.
std::string bounded(std::string_view text)
{
    // A view need not end in a zero, so the copy supplies one; a text of 300 characters loses its
    // last 45. Callers pass c_str() of the temporary, which lives until the full call expression
    // ends.
    return std::string(text.substr(0, 255));
}

} // namespace

int ProjectLadderHost::IsDocumentOnline(intptr_t document) const
{
    // Neither 0 nor -1 is the address of a flag word, so both count as offline before the cast
    // below.
    if (document == 0 || document == -1)
        return 0;
    return ::IsDocumentOnline(reinterpret_cast<const int *>(document));
}

int ProjectLadderHost::HostParseOperand(std::string_view canonical, std::string *display, int *word, int *bit,
                                        int *subBit, int *type) const
{
    char out[256] = {};
    // The number outputs go straight to the project function, while display is set only on success
    // and keeps its old text otherwise.
    const int ok = ::HostParseOperand(bounded(canonical).c_str(), out, word, bit, subBit, type);
    if (ok && display)
        display->assign(out);
    return ok;
}

int ProjectLadderHost::HostNormalizeOperand(std::string_view text, std::string *canonical) const
{
    char out[256] = {};
    const int ok = ::HostNormalizeOperand(bounded(text).c_str(), out);
    if (ok && canonical)
        canonical->assign(out);
    return ok;
}

int ProjectLadderHost::IsWordOperand(std::string_view text) const
{
    return ::IsWordOperand(bounded(text).c_str());
}

int ProjectLadderHost::IsKnownOperand(std::string_view text) const
{
    return ::IsKnownOperand(bounded(text).c_str());
}

int ProjectLadderHost::GetOperandComment(std::string_view text, std::string *out) const
{
    char buffer[256] = {};
    // Unlike parsing and normalizing, this copies the buffer on failure too, so out loses its old
    // text; it becomes empty if the function wrote nothing.
    const int ok = ::GetOperandComment(bounded(text).c_str(), buffer);
    if (out)
        out->assign(buffer);
    return ok;
}

std::string ProjectLadderHost::KeywordToDisplay(std::string_view internal) const
{
    return ::KeywordToDisplay(bounded(internal).c_str());
}

std::string ProjectLadderHost::KeywordFromDisplay(std::string_view display) const
{
    return ::KeywordFromDisplay(bounded(display).c_str());
}

std::string ProjectLadderHost::LoadTempString(int id) const
{
    // A negative id would turn into a huge unsigned number, so it gives an empty text instead.
    return id < 0 ? std::string() : ::LoadTempString(static_cast<unsigned>(id));
}

// Takes the same route as AllocateOperandInEditStr. The result is 1 in every case and says nothing
// about whether an entry was created.
int ProjectLadderHost::AllocateOperandInEdit(ladder::SymbolRequest &request) const
{
    ::AllocateOperandInEditStr(request.operand);
    return 1;
}

int ProjectLadderHost::AllocateOperandInEditStr(ladder::SymbolRequest &request) const
{
    ::AllocateOperandInEditStr(request.operand);
    return 1;
}

void ProjectLadderHost::OpenOperandDefinition(std::string_view text) const
{
    ::OpenOperandDefinition(bounded(text).c_str());
}

std::string ProjectLadderHost::ConstantMnemonic() const
{
    // Looked up on each call, because the row of the table follows the current mnemonic set.
    return OperandMnemonicTable[CurrentMnemonicSet()][OT_CONSTANT];
}

std::string ProjectLadderHost::GetLabelText() const
{
    return ::GetLabelText();
}

int ProjectLadderHost::GetModuleInfoFile(std::string_view text, std::string *path, std::string *comment) const
{
    char mfu[256] = {};
    char note[256] = {};
    const int ok = ::GetModuleInfoFile(bounded(text).c_str(), mfu, note);
    if (ok) {
        if (path)
            path->assign(mfu);
        if (comment)
            comment->assign(note);
    }
    return ok;
}

std::string ProjectLadderHost::GetResourceLanguageCode() const
{
    const char *code = ::GetResourceLanguageCode();
    return code && *code ? code : "GB";
}

std::string ProjectLadderHost::FormatInputParamLine(int n, std::string_view text) const
{
    return ::FormatInputParamLine(n, bounded(text).c_str());
}

std::string ProjectLadderHost::FormatOutputParamLine(int n, std::string_view text) const
{
    return ::FormatOutputParamLine(n, bounded(text).c_str());
}

void InstallProjectLadderHost()
{
    // The static object outlives this call, so the pointer handed to the library stays valid
    // afterwards. A second call registers the same object again.
    static ProjectLadderHost host;
    ladder::SetLadderHost(&host);
}
