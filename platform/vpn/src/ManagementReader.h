#pragma once

// The reader of OpenVPN's management interface: bytes as they arrive on the socket in, whole
// lines and what they mean out. A line is bounded, so a peer that never ends one cannot make
// the daemon buffer without end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Tivor::VpnClient {

inline constexpr size_t MaxManagementLine = 4096;

class ManagementReader {
public:
    // onLine gets each line without its end ("\n" or "\r\n"); onDropped the size seen of
    // each line that was longer than MaxManagementLine (its bytes are discarded).
    ManagementReader(std::function<void(const std::string&)> onLine, std::function<void(size_t)> onDropped);
    void feed(std::string_view bytes);

private:
    std::function<void(const std::string&)> _onLine;
    std::function<void(size_t)> _onDropped;
    std::string _line;
    bool _dropping = false;
    size_t _dropped = 0;
};

struct ManagementEvent {
    enum class Kind {
        Other,
        State,          // ">STATE:t,NAME,detail,local,remote,…" or a line of the "state" listing
        NeedPassword,   // ">PASSWORD:Need 'Auth' username/password"
        PasswordFailed, // ">PASSWORD:Verification Failed: 'Auth'"
        Hold,           // ">HOLD:…"
        Success,        // "SUCCESS: …"
        Failure,        // "ERROR: …"
        Fatal,          // ">FATAL:…"
        End,            // "END", the close of a listing
    };
    Kind kind = Kind::Other;
    std::string state;   // NAME
    std::string detail;  // the state's detail, a password's type, the text after SUCCESS:/ERROR:
    std::string address; // the tunnel's local address of a state
};

ManagementEvent parseManagementLine(const std::string& line);

// The client status of a state name; -1 for a name that does not change it.
int64_t statusForState(const std::string& state);

} // namespace Tivor::VpnClient
