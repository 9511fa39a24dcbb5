// The back end's token-file lexer over arbitrary bytes: it must end, never read out of bounds and
// never end the process.
#include "compiler/tokenfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class CountingReporter : public TokenLexerReporter
{
public:
    void unknownCharacter(const char *text) override { length += text[0] != '\0'; }
    void fatalUnknownOperation() override {}
    void lexerFailure(const char *) override {}
    std::size_t length = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CountingReporter reporter;
    TokenFileLexer lexer(&reporter);
    lexer.startText(std::string(reinterpret_cast<const char *>(data), size));
    // Every call consumes input, so the number of tokens is bounded by the size.
    for (std::size_t i = 0; i <= size; ++i) {
        const int code = lexer.next();
        if (code <= 0)
            break;
        (void)lexer.value();
    }
    return 0;
}
