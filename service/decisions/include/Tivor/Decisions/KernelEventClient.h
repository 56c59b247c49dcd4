#pragma once

// The service's client of the kernel control channel: plain functions over one process-wide
// state, used by the interception worker's thread (set-up before that thread runs, detach
// after it has been joined). The client writes no log of its own apart from the channel's
// peer checks; its results are the report.

#include <cstdint>
#include <functional>
#include <string>

namespace Tivor::Intercept {

// Results of the client functions.
enum : int {
    FSPS_OK = 0,
    FSPS_FAILED = 1,        // not initialized, socket failure, failed send or receive
    FSPS_NOT_CONNECTED = 2, // no control connection, connect refused, peer gone
    FSPS_NO_MEMORY = 5,
    FSPS_INVALID = 7, // bad argument or record
    // The daemon's queue is full: the record was not sent; send it again once the control
    // descriptor is writable.
    FSPS_WOULD_BLOCK = 11,
};

// Statuses given to the status callback.
enum : int {
    FSPS_STATUS_DEPARTED = 2,
    FSPS_STATUS_CONNECTED = 10,
};

enum fsps_kevent_type : uint32_t {
    FSPS_KEVENT_ACCESS = 1,
    FSPS_KEVENT_EXEC = 2,
    FSPS_KEVENT_PREFETCH = 3,
    FSPS_KEVENT_NOTIFY = 4,
    FSPS_KEVENT_EXIT = 5,
};

enum fsps_kevent_action : int32_t {
    FSPS_KEVENT_ALLOW = 0,
    FSPS_KEVENT_DENY = 1,
};

// One decoded event. The texts point into the receive buffer and live for the callback only;
// second, owner and fourth are null when absent or "(null)".
struct fsps_kevent_st {
    int64_t id = 0; // all 32 wire bits, bit 24 included
    uint32_t type = 0;
    uint32_t pid = 0;
    uint32_t ppid = 0;
    uint32_t uid = 0;
    uint32_t pgid = 0;
    uint32_t timeout = 0;
    uint32_t probe = 0;
    uint32_t special = 0;
    // Not a request: the kernel side let the request with this id through by its default
    // verdict, unanswered (no answer in time, no room, its probe mode).
    uint32_t unanswered = 0;
    const char* path = "";
    const char* second = nullptr;
    const char* owner = nullptr;
    const char* fourth = nullptr;
    // The opened file's descriptor that came with the record, -1 when none did. Valid during
    // the callback only: a callback that keeps it takes a duplicate.
    int descriptor = -1;
};

// An answer as the service queues it.
struct fsps_kevent_response_st {
    int64_t id = 0; // only the low 32 bits go on the wire
    fsps_kevent_action action = FSPS_KEVENT_ALLOW;
    uint32_t value = 0;
};

// One configuration record: type word (profile << 16 | option) and its data.
struct fsps_kevent_config_st {
    uint32_t type = 0;
    std::string data;
};

// Each callback gets back the context it was registered with.
using fsps_kevent_callback = void (*)(const fsps_kevent_st* event, void* context);
using fsps_status_callback = void (*)(int status, void* context);

// Sets the initialized flag; the arguments are unused.
int fsps_kevent_init(void* unused1, void* unused2);
// Listens for kernel events and connects when the daemon is there; 0 even when it is not.
int fsps_kevent_connect(fsps_kevent_callback callback, fsps_kevent_config_st** config, void* context);
// Sends the first record of the list.
int fsps_kevent_configure(fsps_kevent_config_st** config);
int fsps_kevent_send_response(const fsps_kevent_response_st* response);
// Tells the kernel side that the file of the held request id is still in the engine.
int fsps_kevent_send_still_analysing(int64_t id);
// Reads one event record and hands it to the event callback.
int fsps_kevent_receive();
// Reads one kernel event: the daemon's departure closes the connection and reports 2, a
// registration connects and reports 10.
int fsps_process_system_event();
int fsps_kevent_detach();
int fsps_kevent_set_nonblocking();
int fsps_kevent_set_status_callback(fsps_status_callback callback, void* context);
int fsps_kevent_get_fd();
int fsps_kevent_get_sys_fd();
// 0 when connected; else 1 with "Invalid socket" or "FSPS doesn't initialized".
int fsps_kevent_get_status(const char** text);

// Where the channel's sockets are (<data>/run by default), and where the client's own lines
// go (level: log4cplus level, text). Set before fsps_kevent_connect.
void fsps_kevent_set_run_folder(const std::string& folder);
void fsps_kevent_set_log_hook(std::function<void(int level, const std::string& text)> hook);
// Takes an already connected control descriptor (tests over a socketpair).
void fsps_kevent_adopt_control(int fd);
// Back to the state of a new process: sockets closed, callbacks and flags cleared (tests).
void fsps_kevent_reset();

} // namespace Tivor::Intercept
