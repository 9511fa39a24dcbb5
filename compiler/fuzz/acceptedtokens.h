#pragma once
// What both front-end fuzz targets demand of a program their front end accepted: its token text
// reads back through the back end's lexer without an unknown character, and the back end's
// grammar accepts it. A front end must refuse, at its line, what its back end cannot compile.

#include "compiler/backendcore.h"
#include "compiler/tokenfile.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace fuzzcheck {

inline void ignoreMessage(int, const char *) {}

class StrictReporter : public TokenLexerReporter
{
public:
    void unknownCharacter(const char *) override { ++problems; }
    void fatalUnknownOperation() override { ++problems; }
    void lexerFailure(const char *) override { ++problems; }
    int problems = 0;
};

// Aborts (the fuzzer's finding) when the back end cannot read or parse the accepted tokens.
inline void requireBackEndAccepts(const std::string &tokens,
                                  const std::function<BackEndResult(const std::string &)> &compile)
{
    StrictReporter reporter;
    TokenFileLexer lexer(&reporter);
    lexer.startText(tokens);
    for (int code = lexer.next(); code > 0; code = lexer.next()) {
    }
    if (reporter.problems)
        std::abort(); // an accepted program the back end cannot read
    const BackEndResult result = compile(tokens);
    if (result.log.find("Syntax error") != std::string::npos || result.log.find("Unknown operation") != std::string::npos)
        std::abort(); // an accepted program the grammar refuses
}

} // namespace fuzzcheck
