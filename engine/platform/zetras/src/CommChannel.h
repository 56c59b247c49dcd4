// The engine's channel on the cloud-query manager that libqivapi configured. The
// communication library is bound by name at start, never linked: the facade loads this
// module whether or not the cloud is in use.
#pragma once

#include <cstdint>

namespace Zetras {

class CommChannel {
public:
    CommChannel() = default;
    CommChannel(const CommChannel&) = delete;
    CommChannel& operator=(const CommChannel&) = delete;
    ~CommChannel();

    // library: a file name, opened from this module's folder unless it holds a "/".
    std::uint32_t open(const char* library, void* manager);
    bool isOpen() const { return channel_ != nullptr; }

private:
    using CreateChannel = std::int32_t (*)(void*, void**);
    using ReleaseChannel = std::int32_t (*)(void*);

    void* channel_ = nullptr;
    ReleaseChannel release_ = nullptr;
};

} // namespace Zetras
