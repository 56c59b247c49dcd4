/*
 * Gives the channel messages their copies through the abstract base, and gives verdicts and id
 * sets their log texts. A clone is a new object that the caller owns and that shares nothing with
 * its source.
 */
#include "Tivor/ACLChannel/IPCMessage.h"

namespace Tivor::ACLHelper {

std::unique_ptr<IPCMessage> IPCInit::clone() const
{
    return std::make_unique<IPCInit>(*this);
}

IPCRequest::IPCRequest(int32_t exchangeID, const ACLRequest& request) : _exchangeID(exchangeID), _request(request) {}

std::unique_ptr<IPCMessage> IPCRequest::clone() const
{
    // The copy constructor takes the received time along, so a clone still tells when the first
    // object was made.
    return std::make_unique<IPCRequest>(*this);
}

IPCResponse::IPCResponse(int32_t exchangeID, ACL_RESPONSE_ACTION action, std::string redirectURI,
                         uint16_t blockingCategory, std::string blockingCategoryName)
    : _exchangeID(exchangeID), _action(action), _redirectURI(std::move(redirectURI)), _blockingCategory(blockingCategory),
      _blockingCategoryName(std::move(blockingCategoryName))
{
}

std::unique_ptr<IPCMessage> IPCResponse::clone() const
{
    return std::make_unique<IPCResponse>(*this);
}

std::unique_ptr<IPCMessage> IPCSettings::clone() const
{
    return std::make_unique<IPCSettings>(*this);
}

std::unique_ptr<IPCMessage> IPCLog::clone() const
{
    return std::make_unique<IPCLog>(*this);
}

std::ostream& operator<<(std::ostream& out, ACL_RESPONSE_ACTION action)
{
    switch (action) {
    case ALLOW:
        return out << "ALLOW";
    case DENY:
        return out << "DENY";
    case ERROR:
        return out << "ERROR";
    }
    // A number outside the three verdicts ends here with nothing written to the stream.
    return out;
}

std::ostream& operator<<(std::ostream& out, const std::set<int32_t>& values)
{
    out << "[";
    // Empty before the first value, so {3, -1, 2} gives "[-1, 2, 3]" and an empty set gives "[]".
    const char* separator = "";
    for (const int32_t value : values) {
        out << separator << value;
        separator = ", ";
    }
    return out << "]";
}

} // namespace Tivor::ACLHelper
