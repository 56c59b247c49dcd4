/*
 * Turns an HTTP status and a JSON body into a ProviderReply without touching the network.
 * readProviderReply() sorts by status first: outside 200 to 299 the body is searched for an error
 * code, otherwise it is read as the kind of call demands. A session or location field of a wrong
 * type or form makes the whole reply an error, while such traffic fields are just left unset. The
 * checks on host, fingerprint and country keep out characters that could break a profile line, a
 * joined list or a log line.
 */
#include "ProviderReply.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <limits>

namespace Tivor::VpnClient {

namespace {

using Json = nlohmann::json;

ProviderReply failed(int64_t code, std::string description)
{
    ProviderReply reply;
    reply.error = Error{code, std::move(description)};
    return reply;
}

ProviderReply malformed()
{
    return failed(OtherError, "malformed reply of the VPN provider");
}

// Gives the value as int64_t, or nothing for a string, a fraction or a number out of range. The
// library stores the non-negative integers it parses as unsigned, so these are tested first:
// 9223372036854775808, one above the largest int64_t, is refused here rather than wrapped to a
// negative number.
std::optional<int64_t> integer(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    return std::nullopt;
}

// An error answer {"code":N,"message":M}; a code of 0 would read as success further on.
ProviderReply errorAnswer(int status, const Json& json)
{
    // The provider's own code wins over the HTTP status: 503 with code 710 gives 710, while a code
    // that is missing, 0 or a string gives OtherError with the text "HTTP status 503".
    if (json.is_object()) {
        const auto code = json.find("code");
        if (code != json.end()) {
            const auto number = integer(*code);
            if (number && *number != 0) {
                const auto message = json.find("message");
                return failed(*number, message != json.end() && message->is_string() ? message->get<std::string>()
                                                                                     : std::string());
            }
        }
    }
    return failed(OtherError, "HTTP status " + std::to_string(status));
}

// One bad entry fails the whole list, even if those before it were good; an empty list is a valid
// reply. The country may be absent or null; host, port and fingerprint may not.
ProviderReply locationsAnswer(const Json& json)
{
    const auto list = json.find("locations");
    if (list == json.end() || !list->is_array())
        return malformed();
    ProviderReply reply;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            return malformed();
        ServerLocation location;
        const auto country = entry.find("country");
        if (country != entry.end() && !country->is_null()) {
            if (!country->is_string() || !validCountry(country->get<std::string>()))
                return malformed();
            location.country = country->get<std::string>();
        }
        const auto host = entry.find("host");
        const auto port = entry.find("port");
        const auto fingerprint = entry.find("fingerprint");
        if (host == entry.end() || !host->is_string() || port == entry.end() || fingerprint == entry.end() ||
            !fingerprint->is_string())
            return malformed();
        const auto number = integer(*port);
        location.host = host->get<std::string>();
        location.fingerprint = fingerprint->get<std::string>();
        if (!number || *number < 1 || *number > 65535 || !validHost(location.host) ||
            !validFingerprint(location.fingerprint))
            return malformed();
        location.port = static_cast<int>(*number);
        reply.locations.push_back(std::move(location));
    }
    return reply;
}

ProviderReply trafficAnswer(const Json& json)
{
    ProviderReply reply;
    if (const auto result = json.find("result"); result != json.end() && result->is_string())
        reply.traffic.result = result->get<std::string>();
    if (const auto limit = json.find("limit"); limit != json.end())
        reply.traffic.limit = integer(*limit);
    if (const auto used = json.find("used"); used != json.end())
        reply.traffic.used = integer(*used);
    return reply;
}

} // namespace

ProviderReply readProviderReply(ProviderCall call, int status, const std::string& body)
{
    if (body.size() > MaxProviderBody)
        return failed(OtherError, "reply of the VPN provider too large");
    // With exceptions off, a body that is not JSON gives a discarded value, for which is_object()
    // is false. So plain text is a malformed reply under status 200 and an HTTP status error under
    // 500.
    const Json json = Json::parse(body, nullptr, false);
    if (status < 200 || status > 299)
        return errorAnswer(status, json);
    // Any 2xx counts as success for a logout, even with an empty body that is not JSON.
    if (call == ProviderCall::Logout)
        return {};
    if (!json.is_object())
        return malformed();
    switch (call) {
    case ProviderCall::Login: {
        const auto session = json.find("session");
        if (session == json.end() || !session->is_string() || session->get<std::string>().empty())
            return malformed();
        ProviderReply reply;
        reply.session = session->get<std::string>();
        // The session goes into a header line: no byte may end or split that line.
        for (const char c : reply.session)
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
                return malformed();
        return reply;
    }
    case ProviderCall::Locations:
        return locationsAnswer(json);
    case ProviderCall::Traffic:
        return trafficAnswer(json);
    case ProviderCall::Logout:
        break;
    }
    return {};
}

bool validHost(const std::string& host)
{
    // A leading dash could pass for an option. The colon accepted below lets IPv6 addresses
    // through.
    if (host.empty() || host.size() > 253 || host.front() == '-')
        return false;
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
            return false;
    return true;
}

bool validFingerprint(const std::string& fingerprint)
{
    // 32 bytes of SHA-256 as "AB:CD:…".
    if (fingerprint.size() != 32 * 3 - 1)
        return false;
    // The 95 characters have their colons at the indexes 2, 5 and so on up to 92; hex digits of
    // either case fill the rest.
    for (size_t i = 0; i < fingerprint.size(); ++i) {
        const bool colon = i % 3 == 2;
        if (colon ? fingerprint[i] != ':' : !std::isxdigit(static_cast<unsigned char>(fingerprint[i])))
            return false;
    }
    return true;
}

bool validCountry(const std::string& country)
{
    // Countries travel joined by "," and stand in log lines.
    if (country.empty() || country.size() > 16)
        return false;
    for (const char c : country)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

} // namespace Tivor::VpnClient
