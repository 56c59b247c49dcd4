/*
 * Cuts a byte stream into lines, turns a line into an event, and maps a state name to a client
 * status. The reader keeps the unfinished line between calls, so a line may arrive in as many
 * pieces as the socket delivers. Parsing keeps nothing from one line to the next: an unknown line
 * or a malformed state gives an event of kind Other. Status mapping is a separate step, so the
 * caller decides when a state counts.
 */
#include "ManagementReader.h"

#include "Tivor/VpnClient/Client.h"

#include <array>
#include <vector>

namespace Tivor::VpnClient {

ManagementReader::ManagementReader(std::function<void(const std::string&)> onLine,
                                   std::function<void(size_t)> onDropped)
    : _onLine(std::move(onLine)), _onDropped(std::move(onDropped))
{
}

// Both callbacks run inside this call, in the order the lines end. Bytes after the last "\n" wait
// in _line, or are only counted while dropping.
void ManagementReader::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        // Without a "\n" end is npos, and substr then takes all that is left.
        const std::string_view piece = bytes.substr(0, end);
        if (_dropping) {
            // Only the count grows here, so memory stays bounded: 5000 bytes, then 300 more and a
            // "\n", are reported once as 5300.
            _dropped += piece.size();
        } else if (_line.size() + piece.size() > MaxManagementLine + 1) {
            // One byte more than a line may hold is kept: it may be the "\r" of its end.
            _dropping = true;
            _dropped = _line.size() + piece.size();
            _line.clear();
        } else {
            _line.append(piece);
        }
        if (end == std::string_view::npos)
            return;
        bytes.remove_prefix(end + 1);
        if (_dropping) {
            _dropping = false;
            _onDropped(_dropped);
            _dropped = 0;
            continue;
        }
        std::string line;
        // The swap leaves _line empty for the next line before a callback runs.
        line.swap(_line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // 4096 bytes and a "\r" pass, being 4096 once the "\r" is gone; 4097 bytes without one got
        // this far and are dropped here.
        if (line.size() > MaxManagementLine)
            _onDropped(line.size());
        else
            _onLine(line);
    }
}

namespace {

bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> fields(const std::string& text)
{
    // Starting with one empty field makes n commas give n + 1 fields: "a,,b" gives "a", "" and
    // "b".
    std::vector<std::string> out(1);
    for (const char c : text) {
        if (c == ',')
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

// "t,NAME,detail,local,remote,…" with t a decimal time.
bool stateFields(const std::string& text, ManagementEvent& event)
{
    const auto parts = fields(text);
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty())
        return false;
    for (const char c : parts[0])
        if (c < '0' || c > '9')
            return false;
    for (const char c : parts[1])
        if ((c < 'A' || c > 'Z') && c != '_')
            return false;
    event.kind = ManagementEvent::Kind::State;
    event.state = parts[1];
    event.detail = parts.size() > 2 ? parts[2] : std::string();
    event.address = parts.size() > 3 ? parts[3] : std::string();
    return true;
}

// The type of a password between single quotes: "Need 'Auth' username/password".
std::string quoted(const std::string& text)
{
    const auto open = text.find('\'');
    if (open == std::string::npos)
        return {};
    const auto close = text.find('\'', open + 1);
    if (close == std::string::npos)
        return {};
    return text.substr(open + 1, close - open - 1);
}

} // namespace

ManagementEvent parseManagementLine(const std::string& line)
{
    ManagementEvent event;
    if (startsWith(line, ">STATE:")) {
        if (!stateFields(line.substr(7), event))
            event = {};
    } else if (startsWith(line, ">PASSWORD:")) {
        const std::string rest = line.substr(10);
        if (startsWith(rest, "Need ")) {
            event.kind = ManagementEvent::Kind::NeedPassword;
            event.detail = quoted(rest);
        } else if (startsWith(rest, "Verification Failed")) {
            event.kind = ManagementEvent::Kind::PasswordFailed;
            event.detail = quoted(rest);
        }
    } else if (startsWith(line, ">HOLD:")) {
        event.kind = ManagementEvent::Kind::Hold;
        event.detail = line.substr(6);
    } else if (startsWith(line, ">FATAL:")) {
        event.kind = ManagementEvent::Kind::Fatal;
        event.detail = line.substr(7);
    } else if (startsWith(line, "SUCCESS:")) {
        event.kind = ManagementEvent::Kind::Success;
        // "SUCCESS:" has eight characters and a space follows, so the text starts at 9; a bare
        // "SUCCESS:" gives an empty detail.
        event.detail = line.size() > 9 ? line.substr(9) : std::string();
    } else if (startsWith(line, "ERROR:")) {
        event.kind = ManagementEvent::Kind::Failure;
        event.detail = line.size() > 7 ? line.substr(7) : std::string();
    } else if (line == "END") {
        event.kind = ManagementEvent::Kind::End;
    } else if (!line.empty() && line[0] != '>') {
        // Lines of the "state" listing carry no ">" prefix. Other text fails the field checks and
        // leaves the event as Other.
        stateFields(line, event);
    }
    return event;
}

int64_t statusForState(const std::string& state)
{
    // RECONNECTING is among these, so a connected tunnel that loses its server goes back to
    // Connecting.
    static const std::array<const char*, 9> connecting = {"CONNECTING", "WAIT", "AUTH", "GET_CONFIG", "ASSIGN_IP",
                                                         "ADD_ROUTES", "RESOLVE", "TCP_CONNECT", "RECONNECTING"};
    for (const char* name : connecting)
        if (state == name)
            return Connecting;
    if (state == "CONNECTED")
        return Connected;
    if (state == "EXITING")
        return Disconnecting;
    return -1;
}

} // namespace Tivor::VpnClient
