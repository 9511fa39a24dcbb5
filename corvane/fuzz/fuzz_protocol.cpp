// Corvane's protocol replies and its login as they come from a far end over UDP. The first byte
// chooses what the library does: a login (terminal or controller dialog), a text command or a
// binary read; the rest is the far end's script of datagrams (see farend.h).
#include "corvane/fuzz/farend.h"
#include "corvane/fuzz/session.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    corvanefuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static corvanefuzz::FarEnd farEnd({991, 992});
    farEnd.setScript(data + 1, size - 1);
    corvanefuzz::runSession(corvane(), farEnd, data[0]);
    return 0;
}
