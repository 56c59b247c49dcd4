#pragma once

#include <cstdint>

namespace RAVOSDK {

class CModule;

// A result of -1 (taken as a 32-bit value) raises the calling thread's last library error as
// its typed exception; any other value returns. Call it on the thread whose call failed,
// before that thread calls the library again.
void CheckError(const CModule& module, int64_t result);

} // namespace RAVOSDK
