/*
 * Turns channel messages into protobuf payloads and back. On the way out fill() copies a message
 * into a wire object according to its kind, encode() has the checked encoder write it, and
 * serialize() puts the bytes into a frame. On the way in decode() parses as much as it can and
 * messageOf() builds a message that owns its data. No state is kept between calls, but both
 * directions must agree on what an absent field means.
 */
#include "Tivor/ACLChannel/IPCSerializer.h"

#include "acl/message.pb.h"
#include "hx/Proto/ProtoChecked.h"

#include <czmq.h>

namespace Tivor::ACLHelper {

namespace {

// Both programs build messages only from valid values, so no range checks on the way out.
void fill(IPCMessagePB& wire, const IPCMessage& message)
{
    // Set for an INIT too, which therefore travels as "08 00". The cast needs both enums to use
    // the same numbers.
    wire.set_type(static_cast<IPCMessagePB::Type>(message.type()));
    switch (message.type()) {
    case IPCMessage::INIT:
        break;
    case IPCMessage::REQUEST: {
        const auto& request = static_cast<const IPCRequest&>(message);
        const ACLRequest& data = request.requestData();
        ACLRequestPB* out = wire.mutable_aclrequest();
        out->set_exchangeid(request.exchangeID());
        out->set_channel(data.channel);
        // Unknown is expressed by leaving the field off; messageOf() turns its absence back into
        // -1.
        if (data.uid != -1)
            out->set_uid(data.uid);
        if (data.pid != -1)
            out->set_pid(data.pid);
        out->set_protocol(static_cast<ACLRequestPB::ProtocolPB>(data.protocol));
        out->set_uri(data.uri);
        out->set_sslsni(data.sni);
        out->set_sslcertificatecn(data.certificateCN);
        break;
    }
    case IPCMessage::RESPONSE: {
        const auto& response = static_cast<const IPCResponse&>(message);
        ACLResponsePB* out = wire.mutable_aclresponse();
        out->set_exchangeid(response.exchangeID());
        out->set_action(static_cast<ACLActionPB>(response.action()));
        out->set_redirecturi(response.redirectURI());
        // Without a category the body is the same as if these two fields did not exist: exchange 7
        // allowed gives 08 07 10 00 1A 00.
        if (response.blockingCategory() != 0)
            out->set_blockingcategory(response.blockingCategory());
        if (!response.blockingCategoryName().empty())
            out->set_blockingcategoryname(response.blockingCategoryName());
        break;
    }
    case IPCMessage::SETTINGS: {
        const ACLWorkerSettings& settings = static_cast<const IPCSettings&>(message).settings();
        ACLWorkerSettingsPB* out = wire.mutable_aclworkersettings();
        for (const int32_t uid : settings.uidWhitelist)
            out->add_uidwhitelist(uid);
        for (const int32_t pid : settings.pidWhitelist)
            out->add_pidwhitelist(pid);
        out->set_timeout(settings.timeout);
        out->set_defaultaction(static_cast<ACLActionPB>(settings.defaultAction));
        out->set_redirecturi(settings.redirectURI);
        // Just the "no" is sent, as messageOf() takes a missing flag for "yes".
        if (!settings.logToService)
            out->set_logtoservice(false);
        break;
    }
    case IPCMessage::LOG:
        wire.mutable_acllog()->set_message(static_cast<const IPCLog&>(message).message());
        break;
    }
}

// A kind whose body is absent still gives a message: the accessor then returns the default body,
// so "08 02" becomes a response holding the schema's defaults.
std::unique_ptr<IPCMessage> messageOf(const IPCMessagePB& wire)
{
    switch (wire.type()) {
    case IPCMessagePB::INIT:
        return std::make_unique<IPCInit>();
    case IPCMessagePB::REQUEST: {
        const ACLRequestPB& in = wire.aclrequest();
        ACLRequest data;
        data.protocol = in.protocol();
        data.uri = in.uri();
        data.sni = in.sslsni();
        data.certificateCN = in.sslcertificatecn();
        data.channel = in.channel();
        data.uid = in.has_uid() ? in.uid() : -1;
        data.pid = in.has_pid() ? in.pid() : -1;
        return std::make_unique<IPCRequest>(in.exchangeid(), data);
    }
    case IPCMessagePB::RESPONSE: {
        const ACLResponsePB& in = wire.aclresponse();
        // The wire number may be wider than the 16 bits kept here. A plain cast would turn 70000
        // into category 4464, so such a number becomes 0, no category.
        return std::make_unique<IPCResponse>(in.exchangeid(), static_cast<ACL_RESPONSE_ACTION>(in.action()),
                                             in.redirecturi(),
                                             in.blockingcategory() <= 0xFFFF ? static_cast<uint16_t>(in.blockingcategory()) : 0,
                                             in.blockingcategoryname());
    }
    case IPCMessagePB::SETTINGS: {
        const ACLWorkerSettingsPB& in = wire.aclworkersettings();
        ACLWorkerSettings settings;
        // The sets sort the ids and drop repeats, whatever order the sender used.
        settings.pidWhitelist.insert(in.pidwhitelist().begin(), in.pidwhitelist().end());
        settings.uidWhitelist.insert(in.uidwhitelist().begin(), in.uidwhitelist().end());
        settings.redirectURI = in.redirecturi();
        settings.defaultAction = static_cast<ACL_RESPONSE_ACTION>(in.defaultaction());
        settings.timeout = in.timeout();
        settings.logToService = !in.has_logtoservice() || in.logtoservice();
        return std::make_unique<IPCSettings>(std::move(settings));
    }
    case IPCMessagePB::LOG:
        return std::make_unique<IPCLog>(wire.acllog().message());
    }
    // Reached for a number that no case lists. The parser puts an undeclared kind such as 7 among
    // the unknown fields, so a parsed payload with it reads as INIT instead.
    return nullptr;
}

} // namespace

bool IPCSerializer::encode(const IPCMessage& message, std::string& payload)
{
    IPCMessagePB wire;
    fill(wire, message);
    return Proto::serializeChecked(wire, payload);
}

bool IPCSerializer::serialize(zframe_t* frame, const IPCMessage& message)
{
    std::string payload;
    // Encoding goes to a separate string first, so a refusal leaves the frame as it was.
    if (!encode(message, payload))
        return false;
    // The frame takes its own copy of the bytes; the string may end with this function.
    zframe_reset(frame, payload.data(), payload.size());
    return true;
}

std::unique_ptr<IPCMessage> IPCSerializer::decode(const void* data, std::size_t size)
{
    // Read as far as the payload parses: what was read before a fault is used, and a kind
    // that could not be read stays INIT. Completeness is never asked of a received message.
    IPCMessagePB wire;
    // The parser takes an int length. A larger payload is not parsed at all and comes out as an
    // init.
    if (size <= static_cast<std::size_t>(INT32_MAX))
        (void)wire.ParsePartialFromArray(data, static_cast<int>(size));
    return messageOf(wire);
}

// The message copies what it needs, so the frame stays the caller's and may be destroyed
// afterwards.
std::unique_ptr<IPCMessage> IPCSerializer::deserialize(zframe_t* frame)
{
    return decode(zframe_data(frame), zframe_size(frame));
}

} // namespace Tivor::ACLHelper
