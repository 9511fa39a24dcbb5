#pragma once
// The platform layer is one shared library loaded by the program and by the access library alike,
// so that its process-wide tables exist once per process.
#if defined(QZVPLATFORM_BUILD)
#define QZVPLATFORM_EXPORT __attribute__((visibility("default")))
#else
#define QZVPLATFORM_EXPORT
#endif
