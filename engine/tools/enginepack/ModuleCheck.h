// Whether a file is a PE32 i386 image the engine's loader can take.
#ifndef ENGINEPACK_MODULE_CHECK_H
#define ENGINEPACK_MODULE_CHECK_H

#include <cstdint>
#include <vector>

namespace enginepack {

bool isPe32I386(const std::vector<uint8_t>& image);

}

#endif
