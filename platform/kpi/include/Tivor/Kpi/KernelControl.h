#pragma once

#include "Tivor/Kctl/Records.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

namespace Tivor::Kpi {

// What the control calls back, each on the control's own thread.
struct ControlCallbacks {
    // 0 takes the client; anything else refuses it (closed without a byte).
    std::function<int(uint32_t unit)> connect;
    std::function<void(uint32_t unit)> disconnect;
    // A packet tagged as a configuration record (the control's "send").
    std::function<void(uint32_t unit, const char* data, std::size_t length)> send;
    // A packet tagged as an answer (the control's "set-option").
    std::function<void(uint32_t unit, const char* data, std::size_t length)> setOption;
    // A packet with another tag, or too short to carry one.
    std::function<void(uint32_t unit, std::size_t length)> badPacket;
    // A packet tagged as the service's word that a request's file is still being analysed;
    // without this callback such a packet is a bad one.
    std::function<void(uint32_t unit, const char* data, std::size_t length)> stillAnalysing = {};
};

// A kernel control served on <run folder>/halvex.kctl. Only uid-0 peers get as far as the
// connect callback; the rest are closed without a byte.
class KernelControl {
public:
    KernelControl() = default;
    ~KernelControl();
    KernelControl(const KernelControl&) = delete;
    KernelControl& operator=(const KernelControl&) = delete;

    // 0, or the errno of the failed step.
    int registerControl(const std::string& runFolder, ControlCallbacks callbacks);
    // EBUSY while a client is connected; 0 once the control is gone.
    int deregister();
    // Who may fill the client's buffer. A notice (a rename, a written file) is a hint the service
    // can do without, while a request holds an open until it is answered: a flood of notices
    // must never leave a request without room, or the open goes by its fallback unasked.
    enum class Room { Notice, Request };
    // Queues one record to the client as one packet: 0, ENOTCONN or ENOBUFS. A notice is refused
    // once half the buffer is taken; a request that finds the buffer full waits up to waitMs for
    // room. A descriptor given (not -1) travels with it; the caller keeps its own.
    int enqueue(uint32_t unit, const std::string& record, int passed = -1, Room room = Room::Request, int waitMs = 0);
    // Posts a kernel event to the service's listener; false when nobody listens.
    bool postEvent(const Kctl::KernelEvent& event) const;

private:
    void serve();
    void handleClientPacket();
    void dropClient();

    std::string _folder;
    ControlCallbacks _callbacks;
    int _listenFd = -1;
    int _stopPipe[2] = {-1, -1};
    std::thread _thread;
    std::shared_mutex _clientMutex;
    int _clientFd = -1;
    int _clientBuffer = 0;
    uint32_t _clientUnit = 0;
    uint32_t _nextUnit = 1;
    std::atomic<bool> _connected{false};
};

} // namespace Tivor::Kpi
