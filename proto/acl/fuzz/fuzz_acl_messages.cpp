// Payloads on the ACL channel come from any process that reaches the socket. Whatever they
// hold decodes to one of the five kinds, and what decoded encodes to bytes that decode to the
// same message.
#include "Tivor/ACLChannel/IPCSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace Tivor::ACLHelper;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool same(const IPCMessage& a, const IPCMessage& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case IPCMessage::INIT:
        return true;
    case IPCMessage::REQUEST: {
        const auto& x = static_cast<const IPCRequest&>(a);
        const auto& y = static_cast<const IPCRequest&>(b);
        return x.exchangeID() == y.exchangeID() && x.requestData() == y.requestData();
    }
    case IPCMessage::RESPONSE: {
        const auto& x = static_cast<const IPCResponse&>(a);
        const auto& y = static_cast<const IPCResponse&>(b);
        return x.exchangeID() == y.exchangeID() && x.action() == y.action() && x.redirectURI() == y.redirectURI() &&
               x.blockingCategory() == y.blockingCategory() && x.blockingCategoryName() == y.blockingCategoryName();
    }
    case IPCMessage::SETTINGS:
        return static_cast<const IPCSettings&>(a).settings() == static_cast<const IPCSettings&>(b).settings();
    case IPCMessage::LOG:
        return static_cast<const IPCLog&>(a).message() == static_cast<const IPCLog&>(b).message();
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto message = IPCSerializer::decode(data, size);
    require(message != nullptr);
    std::string payload;
    require(IPCSerializer::encode(*message, payload));
    const auto again = IPCSerializer::decode(payload.data(), payload.size());
    require(again != nullptr && same(*message, *again));
    return 0;
}
