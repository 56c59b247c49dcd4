// The engine's channel on the cloud-query manager that libqivapi configured. The
// communication library is bound by name at start, never linked: the facade loads this
// module whether or not the cloud is in use.
#pragma once

#include "CommApi.h"

#include <cstdint>
#include <vector>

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

    // One exchange: the query packet out, the library's "RuvelaResponse" data back. The
    // library's own result code (0 success); an answer other than HTTP 200 is -256.
    std::int32_t exchange(const std::vector<std::uint8_t>& packet, std::vector<std::uint8_t>& response);

private:
    hxengine::CommApi api_;
    void* channel_ = nullptr;
};

} // namespace Zetras
