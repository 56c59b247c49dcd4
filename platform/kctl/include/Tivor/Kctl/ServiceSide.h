#pragma once

#include "Tivor/Kctl/Records.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Tivor::Kctl {

// The service's end of the control channel.
class ControlClient {
public:
    using LogHook = std::function<void(const std::string&)>;

    ControlClient() = default;
    ~ControlClient();
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    void setLogHook(LogHook hook) { _log = std::move(hook); }

    // Connects to folder/halvex.kctl. A listener that is not uid 0 is refused: anyone could
    // otherwise pose as the daemon and collect the service's verdicts.
    bool connect(const std::string& folder) { return connectTo(folder) == Connect::Connected; }
    // Absent: nobody listens there (no socket, or a stale one); Refused: the connect was
    // refused, or the listener is not root (logged "Refused kernel control peer uid <uid>").
    enum class Connect { Connected, Absent, Refused };
    Connect connectTo(const std::string& folder);
    // Takes over an already connected descriptor (a socketpair end in tests).
    void adopt(int fd);
    bool connected() const { return _fd >= 0; }
    int fd() const { return _fd; }
    void close();

    // One tagged packet.
    bool send(Tag tag, std::string_view record);

    enum class Received { Packet, Timeout, Closed };
    // Waits up to timeoutMs for one packet. A packet that did not fit the buffer is refused
    // (logged and skipped), never handed on cut.
    Received receive(std::string& packet, int timeoutMs);
    // The same, with a descriptor that came with the packet handed over in passed (-1 when
    // none did); the caller closes it.
    Received receive(std::string& packet, int timeoutMs, int& passed);

private:
    void log(const std::string& text) const;

    int _fd = -1;
    LogHook _log;
};

// The service's listener for kernel-event datagrams on folder/halvex.kev.
class KernelEventListener {
public:
    KernelEventListener() = default;
    ~KernelEventListener();
    KernelEventListener(const KernelEventListener&) = delete;
    KernelEventListener& operator=(const KernelEventListener&) = delete;

    bool bind(const std::string& folder);
    int fd() const { return _fd; }
    // The next event within timeoutMs. Datagrams shorter than 28 bytes or not sent by uid 0
    // are dropped.
    std::optional<KernelEvent> receive(int timeoutMs);

    // One datagram, without waiting: Event with the event; Dropped when it was short or not
    // from uid 0 (senderUid says who sent it, -1 when unknown); None when nothing waits.
    enum class Datagram { Event, Dropped, None };
    Datagram receiveNow(KernelEvent& event, long& senderUid);

private:
    int _fd = -1;
    std::string _path;
};

} // namespace Tivor::Kctl
