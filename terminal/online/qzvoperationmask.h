#pragma once
// The bit mask that chooses what a terminal upload reads and what a download writes. The same bit
// means related things in both directions, but not always; the names say which.

#include <cstdint>

using OperationMask = std::uint32_t;

namespace QZVOp {
// Upload.
constexpr OperationMask UpModuleIdentity = 0x1;   // revision, info strings, serial number, DIP switches
constexpr OperationMask UpModuleDiagnosis = 0x2;
constexpr OperationMask Parameters = 0x4;         // both directions
constexpr OperationMask UpSystemInfo = 0x8;
constexpr OperationMask SystemParams = 0x10;      // both directions
constexpr OperationMask UpSystemDiagnosis = 0x20;
constexpr OperationMask UpKvrLineTable = 0x40;
constexpr OperationMask UpCounterObjects = 0x80;
constexpr OperationMask ForceMode = 0x100;        // both directions
constexpr OperationMask ForceTable = 0x200;       // both directions
constexpr OperationMask UpProcessData = 0x400;
constexpr OperationMask DownClearForce = 0x400;
constexpr OperationMask Trace = 0x1000;           // upload: time, status, entries; download: clear
constexpr OperationMask TraceSettings = 0x2000;   // both directions
constexpr OperationMask UpParamText = 0x4000;
constexpr OperationMask UpErrorText = 0x8000;
constexpr OperationMask IdleMode = 0x10000;       // both directions
constexpr OperationMask IdleTable = 0x20000;      // both directions
constexpr OperationMask UpFailSafeMode = 0x40000;
constexpr OperationMask DownClearIdle = 0x40000;
constexpr OperationMask UpFailSafeTable = 0x80000;
constexpr OperationMask DownFailSafeMode = 0x80000;
constexpr OperationMask UpParamSets = 0x100000;
constexpr OperationMask DownFailSafeTable = 0x100000;
constexpr OperationMask UpSystemParamSets = 0x200000;
constexpr OperationMask DownClearFailSafe = 0x200000;
constexpr OperationMask UpConfigInfo = 0x400000;
constexpr OperationMask DownResetCounters = 0x400000;
constexpr OperationMask UpMenuSet = 0x800000;
constexpr OperationMask DownKvrTeach = 0x800000;
constexpr OperationMask UpChannelInfo = 0x1000000;
constexpr OperationMask DownCounterObjects = 0x1000000;
constexpr OperationMask DownPasswordChange = 0x20000000;
constexpr OperationMask DownLock = 0x40000000;
constexpr OperationMask WriteAccess = 0x80000000; // upload: report; download: check and unlock

// A download that writes any of these checks the write access first.
constexpr OperationMask DownNeedsWriteAccess = 0x14 | 0x3F0700;

constexpr OperationMask All = 0xFFFFFFFF;
} // namespace QZVOp
