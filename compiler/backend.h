#pragma once
// Back end of the statement-list compiler: token file in, object module NAME.<target>.OBJ out.

#include "compiler/backendcore.h"

#include <cstdio>
#include <string>

// Compiles the token file of one statement-list program. The token stream is rewound here and
// read to its end; the object module goes beside the source (its ".AWL", ".KOP" or ".FUP" replaced
// by "." + target + ".OBJ") and is written only when no error was counted, otherwise deleted.
// The target is the controller type name; WRV4 gets 32-bit code, every other type 16-bit code.
// projectFolder is where CR.CFG is looked for; moduleName names the module in every message and
// its fourth character gives the module kind (P program, B CMP module, F CFM module).
// Returns the number of errors (0 = module written). Never exits the process and never throws.
int CompileToObject(FILE *log, const char *target, FILE *tokens, const char *projectFolder,
                    const char *sourcePath, const char *moduleName);

// The same compile over token-file text in memory, without files (tests, fuzzing, benchmarks).
BackEndResult CompileTokenText(const std::string &tokens, const char *target, const char *projectFolder,
                               const char *moduleName);
