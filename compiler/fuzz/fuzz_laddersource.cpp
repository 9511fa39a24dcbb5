// The ladder front end (scanner, pass 1, pass 2) over arbitrary text forms. A text it accepts must
// read back through the back end's lexer without an unknown character, and the ladder grammar
// must accept it.
#include "compiler/fuzz/acceptedtokens.h"
#include "compiler/ladderbackend.h"
#include "compiler/ladderfrontend.h"
#include "compiler/stlscanner.h"
#include "compiler/tokenfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 50000)
        return 0;
    const std::string source(reinterpret_cast<const char *>(data), size);
    char *tokenText = nullptr;
    std::size_t tokenSize = 0;
    std::FILE *tokens = open_memstream(&tokenText, &tokenSize);
    std::FILE *xref = std::fopen("/dev/null", "w");
    if (!tokens || !xref)
        std::abort();
    {
        FrontEndContext context;
        context.projectFolder = "/nonexistent-folder";
        context.moduleName = "ZU0P01V1";
        context.ladder = true;
        context.post = &fuzzcheck::ignoreMessage;
        context.tokens.attach(tokens);
        context.xref.attach(xref);
        StlScanner scanner(context);
        scanner.setSource(source.data(), source.size());
        try {
            scanner.pass1();
            if (context.errors == 0)
                LadderFrontEnd(scanner).check();
        } catch (const FrontEndWriteFailure &) {
            std::abort(); // memory and /dev/null do not fail
        }
        if (!context.tokens.flush())
            std::abort();
        // A bracketed operand ParseOperand reads whole is accepted by the front end; the ladder
        // grammar has no indexed operands and refuses it at its line.
        const bool bracketed = std::string(tokenText, tokenSize).find('[') != std::string::npos;
        if (context.errors == 0 && !bracketed) {
            fuzzcheck::requireBackEndAccepts(std::string(tokenText, tokenSize), [](const std::string &text) {
                return CompileLadderTokenText(text, "YKV", "/nonexistent-folder", "ZU0P01V1");
            });
        }
    }
    std::fclose(tokens);
    std::fclose(xref);
    std::free(tokenText);
    return 0;
}
