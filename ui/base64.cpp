/*
 * Splits the input into groups of three bytes and writes each as four characters of 6 bits,
 * padding a short last group.
 */
#include "ui/base64.h"

int Base64Encode(const unsigned char *data, int length, std::wstring &out)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!data || length <= 0) {
        out.clear();
        return 0;
    }
    const int outLength = 4 * ((length + 2) / 3);
    std::wstring result;
    result.reserve(outLength);
    for (int i = 0; i < length; i += 3) {
        const int count = length - i >= 3 ? 3 : length - i;
        // A lone last byte 0x4D gives v = 0x4D0000, so indexes 19 and 16 yield "TQ" and two pads
        // follow: "TQ==".
        const unsigned v = (unsigned(data[i]) << 16) | (count > 1 ? unsigned(data[i + 1]) << 8 : 0u)
                           | (count > 2 ? unsigned(data[i + 2]) : 0u);
        result += wchar_t(alphabet[(v >> 18) & 63]);
        result += wchar_t(alphabet[(v >> 12) & 63]);
        result += count > 1 ? wchar_t(alphabet[(v >> 6) & 63]) : L'=';
        result += count > 2 ? wchar_t(alphabet[v & 63]) : L'=';
    }
    out = std::move(result);
    return outLength;
}
