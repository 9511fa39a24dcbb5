#pragma once
// What the document asks of one modal terminal upload and what comes back: the narrow form of the
// command sequencer's upload dialog that the online functions run for the document.

#include <cstdint>
#include <string>
#include <vector>

struct ModuleRecord;
struct ParamItem;
struct TraceEntry;

// Upload operation masks the document uses.
constexpr std::uint32_t kUploadRefresh = 0xC504EF;
constexpr std::uint32_t kUploadSave = 0xBF37D5;
constexpr std::uint32_t kUploadCompare = 0xBA20D5;
constexpr std::uint32_t kUploadParamText = 0x4000;
constexpr std::uint32_t kUploadErrorText = 0x8000;

struct QZVUploadJob
{
    // Request.
    std::uint32_t operationMask = 0xFFFFFFFF;
    int moduleIndex = -1;  // -1 none, 0..47 one slot, 48 all
    bool autoClose = true;
    const ParamItem *paramItem = nullptr; // for kUploadParamText
    int diagCode = 0;                     // for kUploadErrorText

    // Results. The receiver takes ownership of every non-null record and trace entry and of the
    // description buffer (free it with FreeParamItemArray).
    ModuleRecord *modules[48] = {};
    int systemInfo[6] = {};
    std::uint8_t sysData[8] = {};
    int forceMode = 0;
    int idleMode = -1;
    int failSafeMode = -1;
    int traceStatus = 0;
    int traceWord = 0;
    std::uint8_t systemBlock[128] = {};
    TraceEntry *traceEntries[40] = {};
    std::uint8_t traceParams[8] = {};
    int descriptionCount = 0;
    ParamItem *descriptions = nullptr;
    int configCount = 0;
    std::vector<std::uint8_t> configData;
    int capabilities[7] = {}; // diagnosis, reserved, force, fail-safe, idle, information, parameters
    std::string paramText;    // kUploadParamText
    std::string answerText;   // kUploadErrorText
};
