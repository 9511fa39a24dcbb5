// The statement-list front end (scanner, pass 1, parser) over arbitrary source text. A program it
// accepts must read back through the back end's lexer without an unknown character, and its
// grammar must accept it.
#include "compiler/backend.h"
#include "compiler/fuzz/acceptedtokens.h"
#include "compiler/stlparser.h"
#include "compiler/stlscanner.h"
#include "compiler/tokenfile.h"
#include "project/alloclist.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const CAllocList &symbols()
{
    // Built on the first call and kept for the whole process, so all fuzz runs share one list
    // instead of rebuilding it.
    static CAllocList *list = [] {
        auto *l = new CAllocList;
        const char *pairs[][2] = {{"E0.1", "SENSOR"}, {"R3", "INDEX"}, {"MW7", "LEVEL"}};
        for (const auto &p : pairs) {
            auto *entry = new AllocEntry;
            entry->SetOperand(p[0]);
            entry->SetSymbol(p[1]);
            entry->ParseOperandFields();
            l->Add(entry);
        }
        return l;
    }();
    return *list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 50000)
        return 0;
    const std::string source(reinterpret_cast<const char *>(data), size);
    char *tokenText = nullptr;
    std::size_t tokenSize = 0;
    // The stream allocates and grows this buffer: tokenText and tokenSize are valid only after a
    // flush or close, and the caller has to free it.
    std::FILE *tokens = open_memstream(&tokenText, &tokenSize);
    std::FILE *xref = std::fopen("/dev/null", "w");
    if (!tokens || !xref)
        std::abort();
    {
        FrontEndContext context;
        context.projectFolder = "/nonexistent-folder";
        // The first input byte chooses the module kind and also stays part of the source. Empty
        // input takes the P name without reading data[0].
        context.moduleName = size > 0 && data[0] == 'F' ? "ZU0F01V1" : "ZU0P01V1";
        context.allocList = &symbols();
        context.post = &fuzzcheck::ignoreMessage;
        context.tokens.attach(tokens);
        context.xref.attach(xref);
        StlScanner scanner(context);
        scanner.setSource(source.data(), source.size());
        try {
            scanner.pass1();
            // The parser runs only after a first pass without errors; the count is tested again
            // below before the back end gets the tokens.
            if (context.errors == 0) {
                StlParser parser(scanner, context.moduleName[3] == 'F');
                parser.check();
            }
        } catch (const FrontEndWriteFailure &) {
            std::abort(); // memory and /dev/null do not fail
        }
        // Brings tokenText and tokenSize up to date; without it the check below could read a null
        // or stale buffer.
        if (!context.tokens.flush())
            std::abort();
        if (context.errors == 0) {
            fuzzcheck::requireBackEndAccepts(std::string(tokenText, tokenSize), [](const std::string &text) {
                return CompileTokenText(text, "YKV", "/nonexistent-folder", "ZU0P01V1");
            });
        }
    }
    std::fclose(tokens);
    std::fclose(xref);
    // Freed only after fclose, which may still update the buffer and its pointer.
    std::free(tokenText);
    return 0;
}
