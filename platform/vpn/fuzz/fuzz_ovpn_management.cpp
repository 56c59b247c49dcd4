// OpenVPN's management socket speaks in lines of any length and content. The input is fed in
// chunks whose sizes come from its own bytes (partial lines, overlong ones, NULs); every line
// handed on is bounded and reads as one event with a status in range.
#include "ManagementReader.h"
#include "Tivor/VpnClient/Client.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Tivor::VpnClient;
    int64_t status = Disconnected;
    ManagementReader reader(
        [&status](const std::string& line) {
            require(line.size() <= MaxManagementLine);
            require(line.find('\n') == std::string::npos);
            const ManagementEvent event = parseManagementLine(line);
            const int64_t mapped = statusForState(event.state);
            require(mapped == -1 || (mapped >= Connecting && mapped <= Disconnecting));
            if (event.kind == ManagementEvent::Kind::State && mapped >= 0)
                status = mapped;
        },
        [](size_t dropped) { require(dropped > MaxManagementLine); });
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t step = size == 0 ? 1 : 1 + data[0] % 64;
    for (size_t at = 0; at < bytes.size(); at += step)
        reader.feed(bytes.substr(at, step));
    require(status >= Disconnected && status <= Disconnecting);
    return 0;
}
