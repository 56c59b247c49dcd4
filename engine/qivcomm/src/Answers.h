// A u32 answer of CommGetData: the caller's buffer must hold 4 bytes.
#pragma once

#include "qivcomm.h"

#include <cstring>

namespace qivcomm {

inline int32_t answerU32(uint32_t value, void* buffer, uint32_t* length)
{
    if (buffer == nullptr || *length < 4) {
        *length = 4;
        return COMM_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, &value, 4);
    return 0;
}

} // namespace qivcomm
