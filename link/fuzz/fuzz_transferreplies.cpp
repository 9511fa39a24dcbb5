// The controller's answers to the file commands, as the transfer engines read them.

#include "link/transferreplies.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);

    std::uint32_t fileSize = 0;
    if (ParseRemoteFileSize(text, &fileSize) && (text.empty() || text[0] != '='))
        std::abort();
    std::string volume;
    // An accepted volume has at least the form of "A:\", three characters with the colon second.
    if (ParseVolumeAnswer(text, &volume) && (volume.size() < 3 || volume[1] != ':'))
        std::abort();
    int flag = -1;
    if (ParseFlagAnswer(text, &flag) && flag != 0 && flag != 1)
        std::abort();
    std::uint64_t number = 0;
    // The result is ignored, as it is for the file information below: these calls only have to
    // survive any input.
    ParseNumberAnswer(text, &number);
    RemoteFileInfo info;
    ParseRemoteFileInfo(text, &info);
    std::string name;
    if (ParseListEntry(text, &name) && name.empty())
        std::abort();
    DriveListHas(text, text.empty() ? 'A' : text[0]);

    // A block that decodes encodes back to the same text.
    std::string bytes;
    if (DecodeHexBlock(text, &bytes) && bytes.size() <= 32) {
        const std::string again =
            EncodeHexBlock(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        // The encoder puts three characters before the digits, which the decoder does not take, so
        // they are cut off before comparing.
        if (again.substr(3) != text)
            std::abort();
    }
    // Any bytes survive a trip through a hexadecimal block.
    const std::size_t n = size < 32 ? size : 32;
    std::string decoded;
    if (!DecodeHexBlock(EncodeHexBlock(data, n).substr(3), &decoded) || decoded != std::string(text, 0, n))
        std::abort();
    const auto frame = BinaryWriteFrame(unsigned(size), data, size < 256 ? size : 256);
    // A partial block costs six extra bytes and a full one five: 100 bytes give 106, while 255 and
    // 256 both give 261.
    if (frame.size() != (size >= 256 ? 261 : size + 6))
        std::abort();
    const std::string shortName = ShortName83(text);
    // Eight characters, a dot and three more make twelve.
    if (shortName.size() > 12)
        std::abort();
    return 0;
}
