// The request functions of the cloud communication library, bound by name from the
// library a manager is given: this module links none of it, so a product without the
// cloud still loads it.
#pragma once

#include <cstdint>

namespace hxengine {

struct CommApi {
    std::int32_t (*createChannel)(void*, void**) = nullptr;
    std::int32_t (*releaseChannel)(void*) = nullptr;
    std::int32_t (*createRequest)(void*, void**) = nullptr;
    std::int32_t (*releaseRequest)(void*) = nullptr;
    std::int32_t (*addData)(void*, const char*, const void*, std::uint32_t) = nullptr;
    std::int32_t (*start)(void*, void (*)(void*, void*), void*) = nullptr;
    std::int32_t (*getReasonCode)(void*) = nullptr;
    std::int32_t (*getData)(void*, const char*, void*, std::uint32_t*) = nullptr;

    bool bound() const { return createChannel != nullptr; }
};

// Binds every function of the library of that name; an engine result code. The library
// stays loaded: its managers outlive any one binding.
std::uint32_t bindCommApi(const char* library, CommApi& api);

} // namespace hxengine
