// Scans arbitrary text in every mode until its end: no token may read past the terminating zero.
#include "ladder/scanner.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (int mode = 0; mode < 8; ++mode) {
        ladder::Scanner scanner(text.c_str(), mode & 1, mode & 2, mode & 4);
        scanner.SetCHex(mode & 1);
        for (int i = 0; i < 100000; ++i) {
            const int cls = scanner.NextToken();
            if (cls == ladder::Scanner::End)
                break;
            if (mode & 2 && cls == ladder::Scanner::Comment)
                scanner.SetPosition(scanner.GetPosition() + 2);
            scanner.GetColumn();
        }
    }
    return 0;
}
