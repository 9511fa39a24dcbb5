/*
 * Joins the ladder parser to the ladder code generator. Both entry points pass a factory for the
 * back end to the shared compile functions, one for files, the other for text in memory. During a
 * parse, compile() takes each network's tree and sees that it is freed.
 */
#include "compiler/ladderbackend.h"

LadderBackEnd::LadderBackEnd(FILE *log, bool mode32, const std::string &projectFolder, const std::string &moduleName)
    : BackEndCore("VJQCompiler2", log, mode32, moduleName), m_gen(m_state, m_object, projectFolder, moduleName)
{
}

void LadderBackEnd::compile(TreeNode *network)
{
    // CompileNetwork frees the tree itself, so this path must not free it again.
    if (!m_treeSink) {
        m_gen.CompileNetwork(network);
        return;
    }
    m_treeSink(network);
    m_state.FreeTree(network);
}

namespace {

BackEndFactory ladderBackEnd(const char *target, const char *projectFolder, const char *moduleName)
{
    const bool mode32 = IsMode32Target(target);
    const std::string folder = projectFolder ? projectFolder : "";
    const std::string name = moduleName ? moduleName : "";
    // Captured by value: the factory keeps its own strings and does not depend on the caller's
    // pointers.
    return [=](FILE *log) { return std::make_unique<LadderBackEnd>(log, mode32, folder, name); };
}

} // namespace

int CompileToObject2(FILE *log, const char *target, FILE *tokens, const char *projectFolder,
                     const char *, const char *moduleName)
{
    // NAME.<target>.OBJ in the project folder, whatever the source path is.
    std::string path = projectFolder ? projectFolder : "";
    // Folder "out", name "M1" and target "YKV" give out/M1.YKV.OBJ; an empty folder gets no slash,
    // which leaves a relative path.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += std::string(moduleName ? moduleName : "") + "." + (target ? target : "") + ".OBJ";
    return CompileToObjectFile(log, tokens, path, ladderBackEnd(target, projectFolder, moduleName));
}

LadderBackEndResult CompileLadderTokenText(const std::string &tokens, const char *target,
                                           const char *projectFolder, const char *moduleName)
{
    return CompileTokenTextWith(tokens, ladderBackEnd(target, projectFolder, moduleName));
}
