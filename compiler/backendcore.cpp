/*
 * Runs one compile from tokens to module bytes, with the error count in CompileState deciding
 * whether a module comes out. A factory makes the back end, and its lexer must be started on a
 * file or a text before compileModule is called. The parser pulls its tokens through nextToken,
 * and exceptions thrown on the way end in compileModule as counted errors. The file variant then
 * writes or deletes the object file, while the text variant returns the bytes and the log.
 */
#include "compiler/backendcore.h"

#include "appservices/msgwnd.h"
#include "compiler/rewrittenfile.h"
#include "project/controllertype.h"

#include <cstring>
#include <exception>

namespace {

// The one controller type that gets 32-bit code.
constexpr int kWrv4Row = 8;

} // namespace

BackEndCore::BackEndCore(const char *compilerName, FILE *log, bool mode32, const std::string &moduleName)
    : m_state(compilerName, log, moduleName.c_str()), m_lexer(this)
{
    m_state.setMode32(mode32);
}

TreeNode *BackEndCore::opSafe(int kind, TreeNode *left, TreeNode *right)
{
    // With both children null the result is null too, so no operator node is made for an empty
    // tree.
    if (!left)
        return right;
    if (!right)
        return left;
    return op(kind, left, right);
}

int BackEndCore::nextToken(TreeNode *&node, TokenValue &tok)
{
    int token = m_lexer.next();
    m_state.setLine(m_lexer.line());
    if (token == kTokenLexerFailure)
        throw CompileAbort{0}; // the reporter has said why
    // The generated parser takes 0 as end of input, so the remaining negative codes end the
    // program normally.
    if (token < 0)
        token = 0;
    node = nullptr;
    tok = m_lexer.value();
    return token;
}

void BackEndCore::syntaxError(const char *message)
{
    // The generated parser says "memory exhausted" when its 150 states are used up.
    if (std::strcmp(message, "memory exhausted") == 0)
        m_state.ReportSyntaxError("Parser stack overflow");
    else
        m_state.ReportSyntaxError("Syntax error");
}

void BackEndCore::unknownCharacter(const char *)
{
    m_state.setLine(m_lexer.line());
    m_state.ReportSyntaxError("Unknown operation ");
}

void BackEndCore::fatalUnknownOperation()
{
    m_state.setLine(m_lexer.line());
    m_state.CompilerFatalError(6);
}

void BackEndCore::lexerFailure(const char *text)
{
    m_state.setLine(m_lexer.line());
    m_state.FatalText(text);
}

std::vector<uint8_t> BackEndCore::compileModule()
{
    std::vector<uint8_t> bytes;
    try {
        // A parse that stops without a counted error must still fail, or writeModule would run on
        // half a program.
        if (parse() != 0 && m_state.errors() == 0)
            m_state.CountError();
        if (m_state.errors() == 0)
            bytes = writeModule();
    } catch (const CompileAbort &) {
        m_state.message("Compilation terminated by exception\r\n");
        m_state.CountError();
    } catch (const std::exception &e) {
        m_state.message(std::string("Compilation terminated by exception\r\n") + e.what() + "\r\n");
        m_state.CountError();
    } catch (...) {
        m_state.message("Compilation terminated by exception\r\n");
        m_state.CountError();
    }
    // Errors counted while writeModule ran void its bytes as well.
    if (m_state.errors() != 0)
        bytes.clear();
    return bytes;
}

bool IsMode32Target(const char *target)
{
    return FindControllerType(target ? target : "") == kWrv4Row;
}

int CompileToObjectFile(FILE *log, FILE *tokens, const std::string &path, const BackEndFactory &makeBackEnd)
{
    if (tokens)
        std::rewind(tokens);
    // Opened before the back end exists, so a bad path returns 1 without compiling anything.
    FILE *out = path.empty() ? nullptr : OpenForRewrite(path, "wb");
    if (!out) {
        MsgWndPostEx(1, "%s", "Cannot open output file.\r\n");
        if (log)
            std::fputs("Compilation terminated\r\n\r\n", log);
        return 1;
    }
    const std::unique_ptr<BackEndCore> backEnd = makeBackEnd(log);
    if (tokens)
        backEnd->lexer().start(tokens);
    else
        backEnd->lexer().startText({});
    const std::vector<uint8_t> bytes = backEnd->compileModule();
    return FinishObjectFile(backEnd->state(), bytes, out, path);
}

int FinishObjectFile(CompileState &state, const std::vector<uint8_t> &bytes, FILE *out, const std::string &path)
{
    // A module that did not reach the disk is an error, not a success.
    if (state.errors() == 0 && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        state.message(" ERROR while writing the file \r\n");
        state.CountError();
    }
    // The close comes first in the condition so that it happens even after errors. Buffered bytes
    // may fail only now, and a failed write followed by a failed close still counts once.
    if (!CloseRewritten(out) && state.errors() == 0) {
        state.message(" ERROR while writing the file \r\n");
        state.CountError();
    }
    if (state.errors() != 0) {
        std::remove(path.c_str());
    } else {
        char line[64];
        // This is the size of the generated code, not of the whole module in bytes.
        std::snprintf(line, sizeof line, "%5u Bytes Machine Code\r\n", static_cast<unsigned>(state.code().size()));
        state.message(line);
    }
    return state.errors();
}

BackEndResult CompileTokenTextWith(const std::string &tokens, const BackEndFactory &makeBackEnd)
{
    BackEndResult result;
    FILE *log = std::tmpfile();
    {
        // The inner block destroys the back end before the log stream it was given is read and
        // closed.
        const std::unique_ptr<BackEndCore> backEnd = makeBackEnd(log);
        backEnd->lexer().startText(tokens);
        result.module = backEnd->compileModule();
        result.errors = backEnd->state().errors();
    }
    if (log) {
        // A stream needs repositioning between writing and reading, and the text is read from its
        // start.
        std::rewind(log);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, log)) > 0)
            result.log.append(buffer, n);
        std::fclose(log);
    }
    return result;
}
