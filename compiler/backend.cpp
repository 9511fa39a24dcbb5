#include "compiler/backend.h"

#include "app/core/msgwnd.h"
#include "app/core/shellhelpers.h"
#include "compiler/stlbackend.h"
#include "project/controllertype.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <string>

namespace {

// The one controller type that gets 32-bit code.
constexpr int kWrv4Row = 8;

std::string objectPath(const char *sourcePath, const char *target)
{
    const std::string source = sourcePath ? sourcePath : "";
    if (source.size() < 4)
        return {};
    std::string extension = source.substr(source.size() - 4);
    for (char &c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension != ".AWL" && extension != ".KOP" && extension != ".FUP")
        return {};
    return source.substr(0, source.size() - 4) + "." + (target ? target : "") + ".OBJ";
}

bool isMode32(const char *target)
{
    return FindControllerType(target ? target : "") == kWrv4Row;
}

// Parses and compiles; the module's bytes, empty when errors were counted. Fatal errors and
// every other exception end here as one more counted error.
std::vector<uint8_t> compileModule(StlBackEnd &backEnd)
{
    CompileState &state = backEnd.state();
    std::vector<uint8_t> bytes;
    try {
        if (backEnd.ParseStatementList() != 0 && state.errors() == 0)
            state.CountError();
        if (state.errors() == 0)
            bytes = backEnd.WriteObjectModule(static_cast<uint32_t>(GetCurrentTime64()));
    } catch (const CompileAbort &) {
        state.message("Compilation terminated by exception\r\n");
        state.CountError();
    } catch (const std::exception &e) {
        state.message(std::string("Compilation terminated by exception\r\n") + e.what() + "\r\n");
        state.CountError();
    } catch (...) {
        state.message("Compilation terminated by exception\r\n");
        state.CountError();
    }
    if (state.errors() != 0)
        bytes.clear();
    return bytes;
}

} // namespace

int CompileToObject(FILE *log, const char *target, FILE *tokens, const char *projectFolder,
                    const char *sourcePath, const char *moduleName)
{
    if (tokens)
        std::rewind(tokens);
    const std::string path = objectPath(sourcePath, target);
    FILE *out = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (!out) {
        MsgWndPostEx(1, "%s", "Cannot open output file.\r\n");
        if (log)
            std::fputs("Compilation terminated\r\n\r\n", log);
        return 1;
    }

    StlBackEnd backEnd(log, isMode32(target), projectFolder ? projectFolder : "", moduleName ? moduleName : "");
    CompileState &state = backEnd.state();
    if (tokens)
        backEnd.lexer().start(tokens);
    else
        backEnd.lexer().startText({});
    const std::vector<uint8_t> bytes = compileModule(backEnd);

    return FinishObjectFile(state, bytes, out, path);
}

int FinishObjectFile(CompileState &state, const std::vector<uint8_t> &bytes, FILE *out, const std::string &path)
{
    // A module that did not reach the disk is an error, not a success.
    if (state.errors() == 0 && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        state.message(" ERROR while writing the file \r\n");
        state.CountError();
    }
    if (std::fclose(out) != 0 && state.errors() == 0) {
        state.message(" ERROR while writing the file \r\n");
        state.CountError();
    }
    if (state.errors() != 0) {
        std::remove(path.c_str());
    } else {
        char line[64];
        std::snprintf(line, sizeof line, "%5u Bytes Machine Code\r\n", static_cast<unsigned>(state.code().size()));
        state.message(line);
    }
    return state.errors();
}

BackEndResult CompileTokenText(const std::string &tokens, const char *target, const char *projectFolder,
                               const char *moduleName)
{
    BackEndResult result;
    FILE *log = std::tmpfile();
    {
        StlBackEnd backEnd(log, isMode32(target), projectFolder ? projectFolder : "", moduleName ? moduleName : "");
        backEnd.lexer().startText(tokens);
        result.module = compileModule(backEnd);
        result.errors = backEnd.state().errors();
    }
    if (log) {
        std::rewind(log);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, log)) > 0)
            result.log.append(buffer, n);
        std::fclose(log);
    }
    return result;
}
