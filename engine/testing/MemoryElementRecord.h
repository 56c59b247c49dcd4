// The record that opens a memory element through the access layer: the bytes it is to show.
#pragma once

#include <cstdint>

namespace engine_test {

struct BufferRecord {
    uint32_t zero = 0;
    uint32_t size = 16;
    const void* address = nullptr;
    uint32_t length = 0;
};

} // namespace engine_test
