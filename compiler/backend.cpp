/*
 * Binds the shared compile run to the statement-list back end: both entry points pack the target's
 * code width, the project folder and the module name into a factory, which the shared run calls
 * with its log stream.
 */
#include "compiler/backend.h"

#include "compiler/stlbackend.h"

#include <cctype>
#include <string>

namespace {

std::string objectPath(const char *sourcePath, const char *target)
{
    const std::string source = sourcePath ? sourcePath : "";
    // A null or short path stops here, as size() - 4 would wrap around below.
    if (source.size() < 4)
        return {};
    std::string extension = source.substr(source.size() - 4);
    for (char &c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Case is ignored, so P1/A.awl with target YKV gives P1/A.YKV.OBJ. Another ending gives an
    // empty path, which CompileToObjectFile reports as an output file it cannot open.
    if (extension != ".AWL" && extension != ".KOP" && extension != ".FUP")
        return {};
    return source.substr(0, source.size() - 4) + "." + (target ? target : "") + ".OBJ";
}

BackEndFactory stlBackEnd(const char *target, const char *projectFolder, const char *moduleName)
{
    const bool mode32 = IsMode32Target(target);
    const std::string folder = projectFolder ? projectFolder : "";
    const std::string name = moduleName ? moduleName : "";
    return [=](FILE *log) { return std::make_unique<StlBackEnd>(log, mode32, folder, name); };
}

} // namespace

int CompileToObject(FILE *log, const char *target, FILE *tokens, const char *projectFolder,
                    const char *sourcePath, const char *moduleName)
{
    return CompileToObjectFile(log, tokens, objectPath(sourcePath, target),
                               stlBackEnd(target, projectFolder, moduleName));
}

BackEndResult CompileTokenText(const std::string &tokens, const char *target, const char *projectFolder,
                               const char *moduleName)
{
    return CompileTokenTextWith(tokens, stlBackEnd(target, projectFolder, moduleName));
}
