/*
 * Keeps the service's end of the control connection to the kernel daemon, and of a second socket
 * on which the daemon's arrival and departure are announced. The free functions share one
 * process-wide state: init must come first, connect binds the event socket and tries the control
 * socket, and the receive and system-event calls then handle one record each. Packets from the
 * daemon are decoded and handed to the event callback; configurations, answers and still-analysing
 * records are encoded and sent back over the same connection. A registration event connects anew,
 * while a departure event or the end of the stream closes the connection.
 */
#include "Tivor/Decisions/KernelEventClient.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/ServiceSide.h"

#include <log4cplus/loglevel.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tivor::Intercept {

namespace {

// Apart from the atomics these fields have no lock here, so calls that change them must not
// overlap.
struct ClientState {
    std::atomic<bool> initialized{false};
    // Remembered, so that connections made later get the mode too and not just the present one.
    bool nonBlocking = false;
    Kctl::ControlClient control;
    // What fsps_kevent_get_status reads from other threads.
    std::atomic<int> controlFd{-1};
    // Null until a connect has bound it, which is also how a later connect knows not to bind
    // again.
    std::unique_ptr<Kctl::KernelEventListener> events;
    // 0 while not looked up; a departure can be recognised only once this is known.
    uint32_t vendor = 0;
    fsps_kevent_callback eventCallback = nullptr;
    void* eventContext = nullptr;
    fsps_status_callback statusCallback = nullptr;
    void* statusContext = nullptr;
    // Empty stands for the default folder below the application data path.
    std::string runFolder;
    std::function<void(int, const std::string&)> log;
    // The receive buffer, kept: events are read on one thread, one at a time.
    std::vector<char> buffer;
};

ClientState& state()
{
    static ClientState instance;
    return instance;
}

void log(int level, const std::string& text)
{
    if (state().log)
        state().log(level, text);
}

std::string runFolder()
{
    if (!state().runFolder.empty())
        return state().runFolder;
    return AppDataPath::GetAppDataPath().toString() + "run";
}

// The verdict channel is the service's trust anchor: a folder others may write to would let
// them plant a socket of their own there.
bool safeRunFolder(const std::string& folder)
{
    struct stat st {};
    // lstat does not follow a link, so a symlink at this path is refused even if its target would
    // pass. Mode 0750 passes, since the group may only read and enter; 0770 and 0777 fail on their
    // write bits.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int setNonBlocking(int fd)
{
    if (fd == -1)
        return FSPS_INVALID;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return FSPS_FAILED;
    return FSPS_OK;
}

// The shutdown ends the connection even if another descriptor still refers to the same socket,
// which a close alone would not do. It may be called with nothing connected; the shutdown is then
// skipped.
void closeControl()
{
    ClientState& s = state();
    if (s.control.fd() >= 0)
        ::shutdown(s.control.fd(), SHUT_RDWR);
    s.control.close();
    s.controlFd = -1;
}

// Drops the connection in use before trying a new one. The descriptor is published in controlFd
// last, after non-blocking mode is set, so other threads read -1 until the connection is ready for
// use.
int connectControl()
{
    ClientState& s = state();
    s.control.close();
    s.controlFd = -1;
    s.control.setLogHook([](const std::string& text) { log(log4cplus::WARN_LOG_LEVEL, text); });
    switch (s.control.connectTo(runFolder())) {
    case Kctl::ControlClient::Connect::Absent:
        return FSPS_FAILED;
    case Kctl::ControlClient::Connect::Refused:
        return FSPS_NOT_CONNECTED;
    case Kctl::ControlClient::Connect::Connected:
        break;
    }
    if (s.nonBlocking && setNonBlocking(s.control.fd()) != FSPS_OK) {
        closeControl();
        return FSPS_FAILED;
    }
    s.controlFd = s.control.fd();
    return FSPS_OK;
}

void lookupVendorCode()
{
    if (state().vendor == 0)
        state().vendor = Kctl::vendorCode(Kctl::ControlName);
}

// Exactly one of the low 16 bits must be set: 4 passes, while 0 and 3 (bits 1 and 2 together) do
// not.
bool validOption(uint32_t option)
{
    switch (option) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128:
    case 256: case 512: case 1024: case 2048: case 4096: case 8192: case 16384: case 32768:
        return true;
    default:
        return false;
    }
}

// A send that found the daemon's queue full (a non-blocking descriptor) is not a failure: the
// caller keeps the record for when the descriptor is writable again.
int sendResult(bool sent)
{
    if (sent)
        return FSPS_OK;
    // Only errno tells a full queue from a real failure, so nothing that could change it may run
    // between the send and this check.
    return errno == EAGAIN || errno == EWOULDBLOCK ? FSPS_WOULD_BLOCK : FSPS_FAILED;
}

} // namespace

int fsps_kevent_init(void* /*unused1*/, void* /*unused2*/)
{
    state().initialized = true;
    return FSPS_OK;
}

// Success means the event socket is bound, not that a daemon was reached: if none is there, the
// registration event read by fsps_process_system_event connects later. The configuration goes out
// only when the control connection is made right here.
int fsps_kevent_connect(fsps_kevent_callback callback, fsps_kevent_config_st** config, void* context)
{
    ClientState& s = state();
    if (!s.initialized)
        return FSPS_FAILED;
    if (s.events == nullptr) {
        const std::string folder = runFolder();
        if (!safeRunFolder(folder)) {
            log(log4cplus::ERROR_LOG_LEVEL, "Unsafe run folder " + folder);
            return FSPS_FAILED;
        }
        auto events = std::make_unique<Kctl::KernelEventListener>();
        if (!events->bind(folder))
            return FSPS_FAILED;
        // Stored only after the bind worked, so a failed attempt leaves the pointer null and the
        // next connect tries again.
        s.events = std::move(events);
        s.vendor = 0;
    }
    if (connectControl() == FSPS_OK && config != nullptr)
        fsps_kevent_configure(config);
    s.eventCallback = callback;
    s.eventContext = context;
    return FSPS_OK;
}

int fsps_kevent_configure(fsps_kevent_config_st** config)
{
    ClientState& s = state();
    if (!s.initialized)
        return FSPS_FAILED;
    if (config == nullptr || *config == nullptr)
        return FSPS_INVALID;
    if (s.control.fd() < 0)
        return FSPS_NOT_CONNECTED;
    const fsps_kevent_config_st& record = **config;
    // The low half of the type word is the option and the high half is passed on separately. The
    // bound lets high halves 0 to 5 through: 0x50001 is accepted, 0x60001 is not.
    const uint32_t option = record.type & 0xFFFFu;
    if (record.type > 0x5FFFFu || !validOption(option))
        return FSPS_INVALID;
    // Option 4 takes only the numbers 0 and 1. The size is tested first, so that the number is not
    // read from data shorter than four bytes.
    if (option == 4 && (record.data.size() < 4 || Kctl::getU32(record.data.data()) > 1))
        return FSPS_INVALID;
    if (record.data.size() > Kctl::MaxPacket)
        return FSPS_INVALID;
    std::string bytes;
    try {
        bytes = Kctl::encodeConfiguration(record.type >> 16, option, record.data);
    } catch (const std::bad_alloc&) {
        return FSPS_NO_MEMORY;
    }
    return sendResult(s.control.send(Kctl::Tag::Configuration, bytes));
}

int fsps_kevent_send_response(const fsps_kevent_response_st* response)
{
    ClientState& s = state();
    if (!s.initialized)
        return FSPS_FAILED;
    if (response == nullptr)
        return FSPS_INVALID;
    if (s.control.fd() < 0)
        return FSPS_NOT_CONNECTED;
    // The id is cast to its unsigned 32 bits, so one that is negative as a signed number still
    // goes back to the daemon bit for bit.
    const Kctl::Answer answer{static_cast<uint32_t>(response->id), static_cast<uint32_t>(response->action),
                              response->value};
    return sendResult(s.control.send(Kctl::Tag::Answer, Kctl::encodeAnswer(answer)));
}

int fsps_kevent_send_still_analysing(int64_t id)
{
    ClientState& s = state();
    if (!s.initialized)
        return FSPS_FAILED;
    if (s.control.fd() < 0)
        return FSPS_NOT_CONNECTED;
    const Kctl::StillAnalysing record{static_cast<uint32_t>(id)};
    // A full queue is not told apart here: whatever stops the send gives FSPS_FAILED, never
    // FSPS_WOULD_BLOCK.
    return s.control.send(Kctl::Tag::StillAnalysing, Kctl::encodeStillAnalysing(record)) ? FSPS_OK : FSPS_FAILED;
}

namespace {

// Hands one received packet to the callback as an event, with the descriptor that came with it.
int deliver(ClientState& s, long got, bool truncated, int passed)
{
    // Zero bytes count as the daemon having closed its end. A failed read, by contrast, leaves the
    // connection open.
    if (got == 0) {
        closeControl();
        return FSPS_NOT_CONNECTED;
    }
    if (got < 0)
        return FSPS_FAILED;
    if (truncated)
        return FSPS_INVALID;
    const auto received = static_cast<std::size_t>(got);
    // Written for each packet, because the buffer is reused and a longer earlier packet would
    // leave its bytes right behind this one. The index stays inside the buffer as long as a packet
    // has at most MaxPacket bytes.
    s.buffer[received] = '\0';
    const auto record = Kctl::viewEvent(std::string_view(s.buffer.data(), received), Kctl::TextEnds::PacketEnd);
    if (!record || record->type > FSPS_KEVENT_EXIT)
        return FSPS_INVALID;

    // Each text is followed by a NUL in the buffer: its own, or the one after the packet.
    const auto text = [](const std::optional<std::string_view>& t) { return t ? t->data() : nullptr; };
    fsps_kevent_st event;
    // Widened from an unsigned number, so an id with its top bit set stays positive.
    event.id = static_cast<int64_t>(record->id);
    event.type = record->type;
    event.uid = record->uid;
    event.pid = record->pid;
    event.ppid = record->ppid;
    event.pgid = record->pgid;
    event.timeout = record->timeoutMs;
    // The flags are single bits: 3 gives probe 1, special 1 and unanswered 0.
    event.probe = record->flags & 1u;
    event.special = (record->flags >> 1) & 1u;
    event.unanswered = (record->flags >> 2) & 1u;
    // The texts point into the receive buffer and the next packet overwrites them, so the callback
    // must copy what it wants to keep.
    event.path = record->path.data();
    event.second = text(record->secondPath);
    event.owner = text(record->owner);
    event.fourth = text(record->fourth);
    event.descriptor = passed;
    if (s.eventCallback != nullptr)
        s.eventCallback(&event, s.eventContext);
    return FSPS_OK;
}

} // namespace

int fsps_kevent_receive()
{
    ClientState& s = state();
    if (!s.initialized)
        return FSPS_FAILED;
    if (s.control.fd() < 0)
        return FSPS_NOT_CONNECTED;
    // One byte more than a packet may hold and always zero, so a text that runs to the end
    // of the packet still ends in a NUL for the callback.
    if (s.buffer.empty()) {
        try {
            s.buffer.assign(Kctl::MaxPacket + 1, '\0');
        } catch (const std::bad_alloc&) {
            return FSPS_NO_MEMORY;
        }
    }
    bool truncated = false;
    int passed = -1;
    const long got = Kctl::receivePacket(s.control.fd(), s.buffer.data(), truncated, &passed);
    // The passed descriptor is open only while the callback runs; a callback that needs the file
    // for longer has to duplicate it.
    const int result = deliver(s, got, truncated, passed);
    // Whatever became of the record, the descriptor that came with it is not kept here.
    if (passed >= 0)
        ::close(passed);
    return result;
}

// FSPS_OK also covers an empty socket, a dropped datagram and an event about something else, so it
// is the status callback and not the result that tells of a change.
int fsps_process_system_event()
{
    ClientState& s = state();
    if (s.events == nullptr)
        return FSPS_OK;
    Kctl::KernelEvent event;
    long senderUid = -1;
    if (s.events->receiveNow(event, senderUid) != Kctl::KernelEventListener::Datagram::Event) {
        // The uid stays -1 when no sender is known, and 0 is root; only a datagram from another
        // user is worth a line.
        if (senderUid > 0)
            log(log4cplus::WARN_LOG_LEVEL, "Dropped kernel event from uid " + std::to_string(senderUid));
        return FSPS_OK;
    }
    // After a connect that reached the daemon directly the code is still 0, so it is fetched here,
    // before the comparison that needs it.
    if (s.vendor == 0 && s.control.fd() >= 0)
        lookupVendorCode();
    if (s.vendor != 0 && event.vendor == s.vendor) {
        // Closed before the callback runs, which therefore already finds fsps_kevent_get_fd at -1.
        closeControl();
        if (s.statusCallback != nullptr)
            s.statusCallback(FSPS_STATUS_DEPARTED, s.statusContext);
        return FSPS_OK;
    }
    const Kctl::KernelEvent registered = Kctl::controlRegisteredEvent();
    if (event.vendor == registered.vendor && event.eventClass == registered.eventClass &&
        event.subclass == registered.subclass && event.code == registered.code) {
        if (const int result = connectControl(); result != FSPS_OK)
            return result;
        // Looked up before the callback, so that the next departure can be matched.
        lookupVendorCode();
        if (s.statusCallback != nullptr)
            s.statusCallback(FSPS_STATUS_CONNECTED, s.statusContext);
    }
    return FSPS_OK;
}

// The event socket, the callbacks and the vendor code stay, so a later registration event connects
// again.
int fsps_kevent_detach()
{
    closeControl();
    return FSPS_OK;
}

int fsps_kevent_set_nonblocking()
{
    ClientState& s = state();
    if (!s.initialized)
        return FSPS_INVALID;
    s.nonBlocking = true;
    return s.control.fd() >= 0 ? setNonBlocking(s.control.fd()) : FSPS_OK;
}

int fsps_kevent_set_status_callback(fsps_status_callback callback, void* context)
{
    if (callback == nullptr || !state().initialized)
        return FSPS_INVALID;
    state().statusCallback = callback;
    state().statusContext = context;
    return FSPS_OK;
}

int fsps_kevent_get_fd()
{
    return state().initialized ? state().controlFd.load() : -1;
}

int fsps_kevent_get_sys_fd()
{
    const ClientState& s = state();
    return s.initialized && s.events != nullptr ? s.events->fd() : -1;
}

// The text is set only on failure; after FSPS_OK the caller's pointer is as it was.
int fsps_kevent_get_status(const char** text)
{
    const ClientState& s = state();
    if (!s.initialized) {
        if (text != nullptr)
            *text = "FSPS doesn't initialized";
        return FSPS_FAILED;
    }
    if (s.controlFd < 0) {
        if (text != nullptr)
            *text = "Invalid socket";
        return FSPS_FAILED;
    }
    return FSPS_OK;
}

// Read at the next bind or connect; an event socket already bound stays in its old folder.
void fsps_kevent_set_run_folder(const std::string& folder)
{
    state().runFolder = folder;
}

void fsps_kevent_set_log_hook(std::function<void(int level, const std::string& text)> hook)
{
    state().log = std::move(hook);
}

void fsps_kevent_adopt_control(int fd)
{
    state().control.adopt(fd);
    state().controlFd = fd;
}

// Goes back to the state before init, so the folder, hook and callbacks must all be set again.
// Only the receive buffer is kept.
void fsps_kevent_reset()
{
    ClientState& s = state();
    closeControl();
    s.events.reset();
    s.initialized = false;
    s.nonBlocking = false;
    s.vendor = 0;
    s.eventCallback = nullptr;
    s.eventContext = nullptr;
    s.statusCallback = nullptr;
    s.statusContext = nullptr;
    s.runFolder.clear();
    s.log = nullptr;
}

} // namespace Tivor::Intercept
