/*
 * Checks the Base64 encoder's text and returned length for each padding case, starting from a
 * filled output string to prove that old content is replaced.
 */
#include "ui/base64.h"

#include <gtest/gtest.h>

#include <string>

TEST(Base64Encode, Rfc4648Vectors)
{
    const std::pair<std::string, std::wstring> vectors[] = {
        {"", L""},           {"f", L"Zg=="},         {"fo", L"Zm8="},         {"foo", L"Zm9v"},
        {"foob", L"Zm9vYg=="}, {"fooba", L"Zm9vYmE="}, {"foobar", L"Zm9vYmFy"},
    };
    for (const auto &[input, expected] : vectors) {
        std::wstring out = L"stale";
        const int n = Base64Encode(reinterpret_cast<const unsigned char *>(input.data()), int(input.size()), out);
        EXPECT_EQ(out, expected) << input;
        EXPECT_EQ(n, int(expected.size()));
    }
}

TEST(Base64Encode, HighBytesUseTheWholeAlphabet)
{
    // The first three bytes split into the six-bit values 62, 63, 62, 63, hence "+/+/".
    const unsigned char bytes[] = {0xFB, 0xFF, 0xBF, 0x00};
    std::wstring out;
    EXPECT_EQ(Base64Encode(bytes, 4, out), 8);
    EXPECT_EQ(out, L"+/+/AA==");
}
