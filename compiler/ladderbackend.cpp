#include "compiler/ladderbackend.h"
#include "compiler/backend.h"

#include "app/core/msgwnd.h"
#include "laddergrammar.h"
#include "project/controllertype.h"

#include <cstring>
#include <exception>

namespace {

// The one controller type that gets 32-bit code, which ladder programs do not have.
constexpr int kWrv4Row = 8;

bool isMode32(const char *target)
{
    return FindControllerType(target ? target : "") == kWrv4Row;
}

// Parses and compiles; the module's bytes, empty when errors were counted. Fatal errors and every
// other exception end here as one more counted error.
std::vector<uint8_t> compileModule(LadderBackEnd &backEnd)
{
    CompileState &state = backEnd.state();
    std::vector<uint8_t> bytes;
    try {
        if (backEnd.ParseLadderProgram() != 0 && state.errors() == 0)
            state.CountError();
        if (state.errors() == 0)
            bytes = backEnd.WriteObjectModule();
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

LadderBackEnd::LadderBackEnd(FILE *log, bool mode32, const std::string &projectFolder, const std::string &moduleName)
    : m_state("VJQCompiler2", log, moduleName.c_str()),
      m_gen(m_state, m_object, projectFolder, moduleName),
      m_lexer(this)
{
    m_state.setMode32(mode32);
}

TreeNode *LadderBackEnd::opSafe(int kind, TreeNode *left, TreeNode *right)
{
    if (!left)
        return right;
    if (!right)
        return left;
    return op(kind, left, right);
}

void LadderBackEnd::compile(TreeNode *network)
{
    if (!m_treeSink) {
        m_gen.CompileNetwork(network);
        return;
    }
    m_treeSink(network);
    m_state.FreeTree(network);
}

int LadderBackEnd::nextToken(void *value)
{
    int token = m_lexer.next();
    m_state.setLine(m_lexer.line());
    if (token == kTokenLexerFailure)
        throw CompileAbort{0}; // the reporter has said why
    if (token < 0)
        token = 0;
    auto *out = static_cast<LadderValue *>(value);
    out->node = nullptr;
    out->tok = m_lexer.value();
    return token;
}

void LadderBackEnd::syntaxError(const char *message)
{
    // The generated parser says "memory exhausted" when its 150 states are used up.
    if (std::strcmp(message, "memory exhausted") == 0)
        m_state.ReportSyntaxError("Parser stack overflow");
    else
        m_state.ReportSyntaxError("Syntax error");
}

void LadderBackEnd::unknownCharacter(const char *)
{
    m_state.setLine(m_lexer.line());
    m_state.ReportSyntaxError("Unknown operation ");
}

void LadderBackEnd::fatalUnknownOperation()
{
    m_state.setLine(m_lexer.line());
    m_state.CompilerFatalError(6);
}

void LadderBackEnd::lexerFailure(const char *text)
{
    m_state.setLine(m_lexer.line());
    m_state.FatalText(text);
}

int CompileToObject2(FILE *log, const char *target, FILE *tokens, const char *projectFolder,
                     const char *, const char *moduleName)
{
    if (tokens)
        std::rewind(tokens);
    // NAME.<target>.OBJ in the project folder, whatever the source path is.
    std::string path = projectFolder ? projectFolder : "";
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += std::string(moduleName ? moduleName : "") + "." + (target ? target : "") + ".OBJ";
    FILE *out = std::fopen(path.c_str(), "w+b");
    if (!out) {
        MsgWndPostEx(1, "%s", "Cannot open output file.\r\n");
        if (log)
            std::fputs("Compilation terminated\r\n\r\n", log);
        return 1;
    }

    LadderBackEnd backEnd(log, isMode32(target), projectFolder ? projectFolder : "", moduleName ? moduleName : "");
    CompileState &state = backEnd.state();
    if (tokens)
        backEnd.lexer().start(tokens);
    else
        backEnd.lexer().startText({});
    const std::vector<uint8_t> bytes = compileModule(backEnd);

    return FinishObjectFile(state, bytes, out, path);
}

LadderBackEndResult CompileLadderTokenText(const std::string &tokens, const char *target,
                                           const char *projectFolder, const char *moduleName)
{
    LadderBackEndResult result;
    FILE *log = std::tmpfile();
    {
        LadderBackEnd backEnd(log, isMode32(target), projectFolder ? projectFolder : "",
                              moduleName ? moduleName : "");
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
