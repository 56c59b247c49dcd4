/*
 * Translates between the proxy's one-line text protocol and the structures used to decide a
 * request. Incoming text is split at whitespace, checked for field count and numbers, and only
 * then percent-decoded into an ACLRequest, so a decoded space cannot shift the fields. In the
 * other direction, a SquidReply becomes one answer line that starts with the channel number. The
 * remaining functions render requests and raw lines for the log, passing their text through the
 * logSafe family. No state is kept between calls.
 */
#include "Tivor/ACLHelperClient/SquidProtocol.h"

#include "Tivor/Base/LogText.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <cctype>
#include <charconv>
#include <sstream>

namespace Tivor::ACLHelper {

namespace {

// Positions in the split line. Position 6 is not read here, yet it still counts towards the totals
// below, so adding or removing a field shifts everything after it.
constexpr size_t ChannelField = 0;
constexpr size_t ClientAddressField = 1;
constexpr size_t SourcePortField = 2;
constexpr size_t DestinationPortField = 3;
constexpr size_t SniField = 4;
constexpr size_t SubjectField = 5;
constexpr size_t UriField = 7;
constexpr size_t TagField = 8;
constexpr size_t LocalAddressField = 9;
constexpr size_t LocalPortField = 10;
constexpr size_t FieldsWithChannel = 10;
// Lines of proxies configured before the local port was asked for end at the local address.
constexpr size_t FieldsWithLocalPort = 11;

bool hasChannelFieldCount(size_t count)
{
    return count == FieldsWithChannel || count == FieldsWithLocalPort;
}

template <typename Number>
bool decimal(const std::string& text, Number& value)
{
    // from_chars accepts a leading minus for signed types, so requiring a digit first rejects
    // "-5".
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "80a" fails although 80 was read. A number too large for
    // the type fails through the error code.
    return error == std::errc() && end == text.data() + text.size();
}

int protocolOf(const std::string& destinationPort)
{
    // The comparison is textual, so "0443" yields OTHER, not HTTPS.
    if (destinationPort == "80")
        return ACLRequest::HTTP;
    if (destinationPort == "443")
        return ACLRequest::HTTPS;
    return ACLRequest::OTHER;
}

// A note's value as the proxy reads it back whole: quoted, its quotes and backslashes escaped,
// and no line end that would end the answer early.
std::string quotedNote(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\r') {
            quoted += "%0D";
        } else if (c == '\n') {
            quoted += "%0A";
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

} // namespace

// Returns 0 for 9 to 11 fields, 1 for an empty line and 2 for any other count, including a line of
// only whitespace. The fields found stay in the vector even on 2, which logSafeLine relies on
// because it ignores the result.
int splitRequestLine(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    if (line.empty())
        return 1;
    std::string field;
    for (const char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // Runs of whitespace act as one separator, so no stored field is ever empty.
            if (!field.empty())
                fields.push_back(std::move(field));
            // A moved-from string has unspecified content; clearing it makes it a sound start for
            // the next field.
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty())
        fields.push_back(std::move(field));
    return fields.size() >= 9 && fields.size() <= FieldsWithLocalPort ? 0 : 2;
}

std::string extractCertificateCN(const std::string& subject)
{
    if (subject == "-" || subject.size() < 3)
        return "-";
    const size_t start = subject.find("CN=");
    if (start == std::string::npos)
        return "-";
    // For "/C=US/CN=a.org/O=X", "CN=" is found at 6, the name starts at 9 and the slash at 14 ends
    // it, giving "a.org". Without a "]" or "/" the name runs to the end of the text.
    const size_t from = start + 3;
    const size_t end = subject.find_first_of("]/", from);
    return subject.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Returns 0 on success, 1 or 2 for a malformed line and -1 when a field cannot be decoded. If
// splitting or the field count fails, parsed is left untouched.
int parseRequestLine(const std::string& line, ParsedLine& parsed, const std::function<void(const std::string&)>& log)
{
    // A caller whose log keeps nothing passes none: the raw line is not rebuilt for it.
    const auto note = [&log](const auto& text) {
        if (log)
            log(text());
    };
    note([&] { return logSafeLine(line); });
    std::vector<std::string> fields;
    if (const int split = splitRequestLine(line, fields); split != 0)
        return split;
    if (!hasChannelFieldCount(fields.size())) {
        note([] { return std::string("ERROR: failed to find channel id"); });
        return 2;
    }
    // Set before the other checks, so the channel remains known to the caller when a later port or
    // decoding step fails.
    parsed.haveChannel = decimal(fields[ChannelField], parsed.channel);
    if (!parsed.haveChannel || !decimal(fields[SourcePortField], parsed.sourcePort))
        return 2;
    // With 10 fields localPort keeps the value the caller gave it; with 11 it must lie in 1 to
    // 65535.
    if (fields.size() == FieldsWithLocalPort &&
        (!decimal(fields[LocalPortField], parsed.localPort) || parsed.localPort < 1 || parsed.localPort > 65535))
        return 2;
    parsed.clientAddress = fields[ClientAddressField];
    parsed.localAddress = fields[LocalAddressField];
    ACLRequest& request = parsed.request;
    request.channel = static_cast<int32_t>(parsed.channel);
    request.protocol = protocolOf(fields[DestinationPortField]);
    // The proxy escapes every field as it escapes the URI: a subject's "/" and "=" come as
    // "%2F" and "%3D".
    std::string subject;
    for (const auto& [field, value] : {std::pair{UriField, &request.uri}, std::pair{SniField, &request.sni},
                                       std::pair{SubjectField, &subject}}) {
        try {
            // decode appends to its output, so a reused request would otherwise keep its old text
            // in front of the new.
            value->clear();
            Poco::URI::decode(fields[field], *value);
        } catch (const Poco::Exception& error) {
            note([&] {
                return "Warning: Catch exception during decoding URI " + logSafe(fields[field]) + " : " + error.name() +
                       " : " + logSafe(error.message());
            });
            return -1;
        }
    }
    request.certificateCN = extractCertificateCN(subject);
    request.aclTag = fields[TagField];
    return 0;
}

const char* protocolName(int protocol)
{
    switch (protocol) {
    case ACLRequest::HTTP:
        return "http";
    case ACLRequest::HTTPS:
        return "https";
    default:
        return "unknown";
    }
}

std::string describe(const ACLRequest& request)
{
    std::ostringstream text;
    text << logSafe(request.aclTag) << ' ' << protocolName(request.protocol) << " URI: " << logSafeUri(request.uri)
         << " SNI: " << logSafe(request.sni) << " CN : " << logSafe(request.certificateCN) << " PID: " << request.pid
         << " UID: " << request.uid;
    if (!request.processName.empty())
        text << " Process: " << logSafe(request.processName) << ' ';
    if (!request.parentPids.empty()) {
        text << " Parent PIDs: ";
        for (const int32_t parent : request.parentPids)
            text << parent << ' ';
    }
    return text.str();
}

std::string logSafeLine(const std::string& line)
{
    std::vector<std::string> fields;
    splitRequestLine(line, fields);
    if (!hasChannelFieldCount(fields.size()))
        return logSafe(line);
    std::string uri;
    try {
        Poco::URI::decode(fields[UriField], uri);
    } catch (const Poco::Exception&) {
        return logSafe(line);
    }
    const std::string masked = logSafeUri(uri);
    // Equal results mean logSafeUri masked nothing beyond what logSafe does, so the line is logged
    // as received, still encoded. Otherwise the masked, decoded URI replaces its field and the
    // line is rejoined with single spaces.
    if (masked == logSafe(uri))
        return logSafe(line);
    fields[UriField] = masked;
    std::string text;
    for (const std::string& field : fields)
        text += (text.empty() ? "" : " ") + field;
    return logSafe(text);
}

bool judgedByServerName(const ACLRequest& request)
{
    return request.aclTag == HttpsAclTag && !request.sni.empty() && request.sni != "-";
}

std::string answerLine(const SquidReply& reply)
{
    std::string line = std::to_string(reply.channel);
    const std::string tag = reply.judgedByServerName ? std::string(" tag=") + ServerNameTag : std::string();
    switch (reply.action) {
    case ALLOW:
        return line + " OK" + tag;
    case DENY:
        break;
    // An action other than ALLOW or DENY is answered with BH and carries no tag.
    default:
        return line + " BH";
    }
    line += " ERR" + tag;
    // An explicit message takes precedence over the category. With channel 7, no message, no tag,
    // category 12 and an empty category name, the line is "7 ERR", then the OwnPageNote key with
    // "=1", then message="12".
    if (reply.message.empty() && reply.blockingCategory != 0) {
        const std::string& name = reply.blockingCategoryName;
        return line + ' ' + OwnPageNote + "=1 message=" +
               quotedNote(name.empty() ? std::to_string(reply.blockingCategory) : name);
    }
    if (reply.message.empty())
        return line;
    return line + " message=" + quotedNote(reply.message);
}

} // namespace Tivor::ACLHelper
