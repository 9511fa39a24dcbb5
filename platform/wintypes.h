#pragma once
// The handful of integer and handle types that the window-message model is written in.
// They keep the widths the stored files, the library's exports and the message parameters rely on.

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using ATOM = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A message target: a window stand-in or a thread's queue. Handles are never reused within a run.
struct HWND__;
using HWND = HWND__ *;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
