#pragma once
// The narrow table each transport fills in for the protocol engine. Sends may come from any
// thread and run under the engine's lock, so they use plain descriptors and never wait for the
// loading thread.

#include "platform/wintypes.h"

namespace corvane {

struct CiTransport
{
    bool (*open)();
    void (*close)();
    // A command: serial writes the bytes and a carriage return, UDP sends one datagram.
    bool (*sendCommand)(const BYTE *bytes, int length);
    // A single control byte (probe 0x14, 0x01) on its own.
    bool (*sendByte)(BYTE byte);
};

const CiTransport *serialTransport();
const CiTransport *udpTransport();
// The table of the connection's transport, nullptr when none is chosen.
const CiTransport *currentTransport();

} // namespace corvane
