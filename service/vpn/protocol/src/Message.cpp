/*
 * Turns a message into property-list bytes and back through PlistCodec, folding the codec's finer
 * results into true or false. Both directions let no bytes stand for an empty message, so a peer
 * that sends nothing causes no failure.
 */
#include "Tivor/VPN/Message.h"

#include "Tivor/MsgPort/PlistCodec.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::VPN {

namespace {
log4cplus::Logger vpnLogger()
{
    return log4cplus::Logger::getInstance("VPN");
}
} // namespace

bool serializeMessage(const Message& message, std::string& data)
{
    if (message.empty()) {
        LOG4CPLUS_INFO(vpnLogger(), "Empty message to serialize");
        // A reused buffer would otherwise keep its earlier bytes, and the caller would send them
        // as this message.
        data.clear();
        return true;
    }
    if (!MsgPort::PlistCodec::write(message, data)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to serialize message, dictionary not allocated");
        return false;
    }
    return true;
}

bool parseMessage(const std::string& data, Message& message)
{
    using Read = MsgPort::PlistCodec::Read;
    switch (MsgPort::PlistCodec::read(data, message)) {
    case Read::NoData:
        return true;
    case Read::NotPlist:
        LOG4CPLUS_TRACE(vpnLogger(), "Empty message received");
        message.clear();
        return true;
    case Read::NotDictionary:
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to parse message: invalid data type received");
        return false;
    case Read::BadEntry:
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to parse message: a value is not a string");
        return false;
    // serializeMessage writes an empty message as no bytes, never as an empty dictionary, so such
    // a list is refused.
    case Read::EmptyDictionary:
        return false;
    case Read::Dictionary:
        return true;
    }
    return false;
}

} // namespace Tivor::VPN
