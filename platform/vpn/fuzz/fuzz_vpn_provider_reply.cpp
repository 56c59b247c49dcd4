// The provider's answers come from the network. The first byte picks the call, the next two
// the HTTP status; the rest is the body. Whatever is accepted must be fit for the tunnel's
// profile, and an error never carries the code of success.
#include "ProviderReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    if (size < 3)
        return 0;
    const auto call = static_cast<ProviderCall>(data[0] % 4);
    const int status = 100 + (data[1] << 8 | data[2]) % 500;
    const std::string body(reinterpret_cast<const char*>(data) + 3, size - 3);
    const ProviderReply reply = readProviderReply(call, status, body);
    if (reply.error) {
        require(reply.error->code != 0);
        return 0;
    }
    require(status >= 200 && status <= 299);
    if (call == ProviderCall::Login) {
        require(!reply.session.empty());
        for (const char c : reply.session)
            require(c > 0x20 && c < 0x7f);
    }
    for (const auto& location : reply.locations) {
        require(validHost(location.host) && validFingerprint(location.fingerprint));
        require(location.port >= 1 && location.port <= 65535);
        require(!location.country || validCountry(*location.country));
    }
    return 0;
}
