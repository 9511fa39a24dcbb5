#include "corvane/filetransfer.h"

namespace corvane {

void StopFileTransfers() {}

} // namespace corvane
