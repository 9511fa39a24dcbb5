#pragma once
// One entry of the terminal's trace memory as the upload reads it.

#include <cstdint>

struct TraceEntry
{
    std::int32_t number = 0;  // 0..39, the number asked
    std::int32_t traceId = 0; // raised after every entry whose hundredths value exceeds 99
    std::int32_t days = 0;
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t hundredths = 0; // low 7 bits; above 99 marks the last entry of a trace id
    std::int32_t event1 = 0;
    std::int32_t event2 = 0; // module number, 63 for none
    std::int32_t event3 = 0;
    std::int32_t event4 = 0;
    std::int32_t event5 = 0;
    char text[80] = {};
};

void FreeTraceEntry(TraceEntry *entry);
