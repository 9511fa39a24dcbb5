#pragma once
// The controller's answers to the file commands as the transfer engines read them, and the blocks
// and names they send. Answers reach here as the library posts them: the echo removed, an empty
// answer as one blank.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The library's form of an empty answer (what a controller gives to a command that worked).
bool IsBlankAnswer(const std::string &text);

// "=" and digits (0 too: an empty file) and somewhere a comma: the size of a remote file
// ("FT" name). False for anything else, also for a size beyond 32 bits.
bool ParseRemoteFileSize(const std::string &text, std::uint32_t *size);

// "=" and a drive path ("A:\" and more): the text after "=" ("FVG").
bool ParseVolumeAnswer(const std::string &text, std::string *volume);

// Exactly "=0" or "=1" ("L_FLASH", "FE").
bool ParseFlagAnswer(const std::string &text, int *flag);

// "=" and a decimal number ("FS", "FXS").
bool ParseNumberAnswer(const std::string &text, std::uint64_t *value);

// "=" size "," day "." month "." year "," hour ":" minute ":" second ("FT", and its answer when
// the time is set).
struct RemoteFileInfo
{
    std::uint32_t size = 0;
    unsigned day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
};
bool ParseRemoteFileInfo(const std::string &text, RemoteFileInfo *info);

// "=" and a name ("FVF", "FVN").
bool ParseListEntry(const std::string &text, std::string *name);

// An answer to "FP" begins with a drive letter; whether it names a drive.
bool IsDriveListAnswer(const std::string &text);
bool DriveListHas(const std::string &text, char drive);

// An "FXR" answer: upper-case hexadecimal pairs and two check digits, the 8-bit sum of the data
// digits' codes. False for a bad block.
bool DecodeHexBlock(const std::string &text, std::string *bytes);
// "FXW", the bytes as upper-case hexadecimal pairs and two check digits (count <= 32).
std::string EncodeHexBlock(const unsigned char *bytes, std::size_t count);

// Binary write of a block: "%W" block(16-bit LE) 256 bytes check, or for a shorter last block
// "%L" count block data check. The check byte is the low byte of the sum of the bytes before it.
std::vector<unsigned char> BinaryWriteFrame(unsigned block, const unsigned char *bytes, std::size_t count);
// "%P" block(16-bit LE) check.
std::vector<unsigned char> BinaryPositionFrame(unsigned block);

// The 8.3 form of a local name, in upper case: "Readme.text" -> "README.TEX".
std::string ShortName83(const std::string &name);

// "FT" name "," d.m.y "," h:m:s of a local time.
std::string FileTimeCommand(const std::string &remoteName, std::int64_t time);
