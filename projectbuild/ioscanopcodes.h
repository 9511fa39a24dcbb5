#pragma once
// The scan instructions of the controller's kernel, by opcode: the names that IO scan scripts use
// and that the run-file listing shows.

constexpr unsigned kIoScanOpcodeCount = 75;

// The name of an opcode (question marks belong to some names); null for an opcode above 74.
const char *IoScanOpcodeName(unsigned opcode);
