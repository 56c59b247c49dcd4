/*
 * Carries file requests to a user-space service over a kernel control and brings its verdicts
 * back. avpm_comm_service_msg_trap picks one of five ways to handle a request: the synchronous one
 * lists a pending entry, sends a packet and sleeps until an answer, a disconnect or its time
 * limit; the others return without waiting for a verdict. Configuration arrives on the same
 * control and goes to the handlers of the profiles. avpm_comm_init builds this state before it
 * registers the callbacks, and avpm_comm_stop frees it after they are deregistered.
 */
#include "kext/communication.h"
#include "kext/cache.h"
#include "kext/configuration.h"
#include "kext/logger.h"
#include "kext/probemonitor.h"

#include "Tivor/Kctl/Records.h"
#include "Tivor/Kpi/Locks.h"
#include "Tivor/Kpi/Clock.h"
#include "Tivor/Kpi/KernelControl.h"
#include "Tivor/Kpi/Memory.h"
#include "Tivor/Kpi/Scopes.h"
#include "Tivor/Kpi/Sysctl.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One request somebody is waiting on. sync_message_trap creates, unlinks and frees it; the
// receivers and do_disconnect touch it only while it is listed, under comm_pending_mutex. In
// answer, 2 is a deny and 3 an allow.
struct comm_pending_entry {
    uint32_t id = 0;
    uint32_t answer = 3;
    uint32_t value = 0;
    // Set with the answer under comm_pending_mutex: a waiter that comes late finds it set and
    // does not sleep, so an answer that beats the wait is never lost.
    bool answered = false;
    // When set, the open can be answered straight from the receiving thread, without waiting for
    // the asking thread to wake.
    Tivor::Kpi::Vnode* held = nullptr;
    // The request being asked; valid while the entry is listed.
    const avpm_request* request = nullptr;
    // When the request went out (Kpi microtime).
    uint64_t sent_us = 0;
    // Until when the service's word that the file is still in the engine holds the open past
    // its time-out, never beyond the profile's longest analysis; 0 while no such word came.
    uint64_t held_until_us = 0;
    // Such a word came: the wait, however it ends, says nothing of a stuck service.
    bool analysing = false;
    std::condition_variable wake;
};

struct comm_client {
    uint32_t unit = 0;
    bool connected = false;
};

// The counter is not owned: it must stay alive until the variable is unregistered.
struct kernel_variable {
    std::string name;
    uint32_t* counter;
};

std::string run_folder;
Tivor::Kpi::LockGroup* comm_group = nullptr;
// Guards client.
std::mutex* comm_general_mutex = nullptr;
// Guards comm_pending_entries and the fields of the entries in it.
std::mutex* comm_pending_mutex = nullptr;
Tivor::Kpi::MemoryTag* comm_tag = nullptr;
Tivor::Kpi::KernelControl* control = nullptr;
std::list<comm_pending_entry*> comm_pending_entries;
comm_client client;
// 1 from a connect until the start of the disconnect, when client is still filled in.
std::atomic<uint32_t> comm_active{0};
// Threads inside a synchronous request. do_disconnect does not finish before this drops to 0.
std::atomic<int32_t> comm_active_sync{0};
// Numbers the accepted configuration records, so that log lines of one record can be matched.
uint32_t packet_id = 0;
std::vector<kernel_variable>* variables = nullptr;
bool variables_registered = false;
// Indexed by profile. Entries 1 and 2 are also indexed by request type, and entry 4 is the same
// handler as entry 3.
avpm_cfg_handler* hdl[5] = {};

const char* special_files[] = {"/lib64/ld-linux-x86-64.so.2", "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2"};

// Whole milliseconds, cut off: 1999 microseconds give 1.
long elapsed_ms(uint64_t start_us)
{
    return static_cast<long>((Tivor::Kpi::microtime() - start_us) / 1000);
}

// Reports of opens let through unanswered that found no room yet, sent ahead of the next record.
std::mutex unreported_mutex;
// Encoded packets, oldest first, guarded by unreported_mutex.
std::deque<std::string> unreported;
// Follows the size of the queue, so that a send with nothing queued need not take the mutex.
std::atomic<std::size_t> unreported_count{0};
constexpr std::size_t UnreportedLimit = 1024;

// Copies the unit so that no lock is held while a packet is sent.
uint32_t client_unit()
{
    std::lock_guard lock(*comm_general_mutex);
    return client.unit;
}

// The initialiser is positional and must follow the field order of EventRecord. The second path
// and the owner are filled in only when the request has them.
std::string packet_of(uint32_t id, const avpm_request* r)
{
    Tivor::Kctl::EventRecord record{id,        r->type,    r->uid,     r->pid,
                                    r->ppid,   r->pgid,    r->timeout, r->flags,
                                    r->path,   std::nullopt, std::nullopt};
    if (r->path2 != nullptr)
        record.secondPath = r->path2;
    if (r->owner != nullptr)
        record.owner = r->owner;
    return Tivor::Kctl::encodeEvent(record);
}

void flush_unreported(uint32_t unit)
{
    if (unreported_count.load() == 0)
        return;
    std::lock_guard lock(unreported_mutex);
    // A report leaves the queue only after the control has taken it. The first refusal ends the
    // loop, so the rest keep their order for the next send.
    while (!unreported.empty() && control != nullptr &&
           control->enqueue(unit, unreported.front(), -1, Tivor::Kpi::KernelControl::Room::Notice) == 0) {
        unreported.pop_front();
        --unreported_count;
    }
}

// Returns 0 once the packet is queued for the service, which says nothing of an answer, and -1
// when there is no control or no room within wait_ms.
int send_msg(uint32_t id, const avpm_request* r, Tivor::Kpi::KernelControl::Room room, int wait_ms = 0)
{
    const std::string packet = packet_of(id, r);
    const uint32_t unit = client_unit();
    flush_unreported(unit);
    if (control == nullptr || control->enqueue(unit, packet, r->descriptor, room, wait_ms) != 0) {
        KLOG(2, "halvex: COMMUNICATION: failed to enqueue comm buffer");
        return -1;
    }
    return 0;
}

// An open or exec let through by the default verdict, without the service's answer (no answer in
// time, no room for the request, the probe mode), is told to the service afterwards: it never
// analysed the file, and its reports must still show every file let through that way.
void report_unanswered(uint32_t id, const avpm_request* r)
{
    // Types 1 and 2 are the open and the exec, whose profiles carry a default action.
    if (r->type != 1 && r->type != 2)
        return;
    uint32_t action = 3;
    avpm_cfg_value_u32(hdl[r->type], CFG_DEFAULT_ACTION, &action, 1);
    // With a deny as the default the file was not let through, so there is nothing to report.
    if (action == 2)
        return;
    // Changed on a copy: the caller's request keeps its flags and its descriptor. The id stays the
    // same, so the service can tie the report to the request.
    avpm_request notice = *r;
    notice.flags |= AVPM_FLAG_UNANSWERED;
    notice.descriptor = -1;
    const std::string packet = packet_of(id, &notice);
    const uint32_t unit = client_unit();
    flush_unreported(unit);
    // No open waits on a report: it yields to the requests like any notice, and waits its turn.
    if (control != nullptr && control->enqueue(unit, packet, -1, Tivor::Kpi::KernelControl::Room::Notice) == 0)
        return;
    std::lock_guard lock(unreported_mutex);
    // At the limit the new report is given up and logged, while the older ones stay queued.
    if (unreported.size() >= UnreportedLimit) {
        KLOG(2, "halvex: COMMUNICATION: open let through unanswered not reported, id=%ld fpath=%s",
             static_cast<long>(id), r->path);
        return;
    }
    unreported.push_back(packet);
    ++unreported_count;
}

// The entry was built by placement new in tagged memory, so its destructor is called by hand and
// the same tag and size are given back. It must be off the list first, or a receiver could still
// find it.
void free_entry(comm_pending_entry* entry)
{
    entry->~comm_pending_entry();
    Tivor::Kpi::kfree(comm_tag, entry, sizeof(comm_pending_entry));
}

void unlink_entry(comm_pending_entry* entry)
{
    std::lock_guard lock(*comm_pending_mutex);
    comm_pending_entries.remove(entry);
}

// Sends a request and sleeps until it is answered or its time runs out. The answer is filled in
// only when the wait was ended by answer_receiver or do_disconnect; after a time-out or a failed
// send it is left as the caller gave it, and the result flags tell the cases apart.
int sync_message_trap(uint32_t id, avpm_answer* answer, const avpm_request* r)
{
    // Under the layer's own tag, so a waiter left behind shows as live bytes at stop.
    void* memory = Tivor::Kpi::kalloc(comm_tag, sizeof(comm_pending_entry));
    if (memory == nullptr) {
        KLOG(1, "halvex: COMMUNICATION: failed to allocate memory for pending entry");
        return TRAP_SEND_FAILED;
    }
    auto* entry = new (memory) comm_pending_entry;
    entry->id = id;
    entry->held = r->held;
    entry->request = r;
    {
        std::lock_guard lock(*comm_pending_mutex);
        // Listed before the packet goes out: the service may answer before send_msg returns, and
        // that answer must find the entry.
        comm_pending_entries.push_back(entry);
    }
    // Counted until the entry is freed, which keeps do_disconnect from finishing under a waiter.
    ++comm_active_sync;
    avpm_sd_monitor(SD_SYNC_SENT, id, comm_active_sync.load());
    const uint64_t start = Tivor::Kpi::microtime();
    {
        // The entry is already visible to the receivers, so even this one field is written under
        // the lock.
        std::lock_guard lock(*comm_pending_mutex);
        entry->sent_us = start;
    }
    // The wait for room counts against the request's time-out; a request without one waits for
    // room a second at most.
    if (send_msg(id, r, Tivor::Kpi::KernelControl::Room::Request,
                 r->timeout != 0 ? static_cast<int>(r->timeout) : 1000) != 0) {
        KLOG(2, "halvex: sync_message_trap: failed to send request");
        // Unlinked before it is freed, since the entry was listed although its request never went
        // out.
        unlink_entry(entry);
        free_entry(entry);
        --comm_active_sync;
        report_unanswered(id, r);
        return TRAP_SEND_FAILED;
    }
    bool woken;
    bool analysing = false;
    {
        std::unique_lock lock(*comm_pending_mutex);
        // Without a time-out only an answer or a disconnect ends the wait, so words that the file
        // is still being analysed change nothing here.
        if (r->timeout == 0) {
            entry->wake.wait(lock, [&] { return entry->answered; });
            woken = true;
        } else {
            // The time-out, then as long as the service keeps saying the file is in the engine.
            uint64_t until = start + static_cast<uint64_t>(r->timeout) * 1000u;
            for (;;) {
                // Such words do not wake the waiter; it looks at them when its time is up. With a
                // time-out of 1000 ms and a word at 600 ms, the wait ends at 1000, finds 1600 and
                // sleeps again. When no time is left the wait is 0, yet the condition is still
                // tested, so an answer that came during the send counts.
                const uint64_t now = Tivor::Kpi::microtime();
                woken = entry->wake.wait_for(lock, std::chrono::microseconds(until > now ? until - now : 0),
                                             [&] { return entry->answered; });
                if (woken || entry->held_until_us <= until)
                    break;
                until = entry->held_until_us;
            }
            analysing = entry->analysing;
        }
        // Read and unlinked under the same hold of the lock that ended the wait, so no answer can
        // slip in between the decision and the removal.
        if (woken) {
            answer->id = id;
            answer->action = entry->answer;
            answer->value = entry->value;
        }
        comm_pending_entries.remove(entry);
    }
    int result;
    if (woken) {
        KLOG(8, "halvex: answer id=%ld, ans=%d, elapsed=%ld", static_cast<long>(id), static_cast<int>(answer->action),
             elapsed_ms(start));
        // A disconnect ends up here too: it sets answered, with an allow and a lifetime of 0.
        result = TRAP_CACHEABLE;
    } else {
        avpm_sd_timed_out(id, start, comm_active_sync.load(), analysing);
        if (analysing)
            KLOG(4, "halvex: held while its file was in the engine, no answer by the longest analysis: id=%ld, "
                    "pid=%d, uid=%d, fpath=%s, elapsed: %ld",
                 static_cast<long>(id), static_cast<int>(r->pid), static_cast<int>(r->uid), r->path,
                 elapsed_ms(start));
        KLOG(5, "halvex: timed out for id=%ld, pid=%d, uid=%d, fpath=%s, elapsed: %ld", static_cast<long>(id),
             static_cast<int>(r->pid), static_cast<int>(r->uid), r->path, elapsed_ms(start));
        result = TRAP_CACHEABLE | TRAP_NO_WAIT;
    }
    // Safe to free only because the entry was unlinked above; the count is lowered afterwards, so
    // a disconnect does not finish while the entry still exists.
    free_entry(entry);
    --comm_active_sync;
    if (!woken)
        report_unanswered(id, r);
    return result;
}

// Nobody waits for this one. The extra bit 0x1000000 comes back in the answer's id, where
// answer_receiver uses it to accept an answer that matches no pending entry.
int fake_sync_message_trap(uint32_t id, avpm_answer*, const avpm_request* r)
{
    KLOG(5, "halvex: Sending fake sync request id:%ld pid=%d, uid=%d, type=%d, fpath=%s", static_cast<long>(id),
         static_cast<int>(r->pid), static_cast<int>(r->uid), static_cast<int>(r->type), r->path);
    if (send_msg(id | 0x1000000u, r, Tivor::Kpi::KernelControl::Room::Request) != 0) {
        KLOG(2, "halvex: fake_sync_message_trap: failed to send fake sync message");
        return TRAP_SEND_FAILED;
    }
    return TRAP_NO_WAIT;
}

// Sends the request as a probe of a service that has stopped answering, marked by flag 1 on a
// copy. The open does not wait, so it is reported as unanswered whether or not the probe went out.
// No entry is listed, so the answer normally reaches the monitor as an unmatched one.
int ping_message_trap(uint32_t id, avpm_answer*, const avpm_request* r)
{
    KLOG(4, "halvex: Sending probe request to user daemon: id:%ld", static_cast<long>(id));
    avpm_request probe = *r;
    probe.flags |= 1u;
    // Told before the send, because the answer may arrive as soon as the packet is out.
    avpm_sd_update_probe(id, static_cast<int32_t>(r->timeout));
    if (send_msg(id, &probe, Tivor::Kpi::KernelControl::Room::Request) != 0) {
        KLOG(2, "halvex: ping_message_trap: failed to send probe message");
        report_unanswered(id, r);
        return TRAP_SEND_FAILED;
    }
    report_unanswered(id, r);
    return TRAP_NO_WAIT;
}

// Goes out as a notice with no wait for room: when there is none the message is lost, and the
// caller learns it from TRAP_SEND_FAILED.
int async_message_trap(uint32_t id, avpm_answer*, const avpm_request* r)
{
    KLOG(5, "halvex: Sending async request id:%ld pid=%d, uid=%d, type=%d, fpath=%s", static_cast<long>(id),
         static_cast<int>(r->pid), static_cast<int>(r->uid), static_cast<int>(r->type), r->path);
    if (send_msg(id, r, Tivor::Kpi::KernelControl::Room::Notice) != 0) {
        KLOG(2, "halvex: async_message_trap: failed to send async message");
        return TRAP_SEND_FAILED;
    }
    return TRAP_NO_WAIT;
}

// The request itself is not sent; an open or exec still gets its report that it went unanswered.
int nop_message_trap(uint32_t id, avpm_answer*, const avpm_request* r)
{
    KLOG(9, "halvex: Dropping nop request to user daemon: id:%ld", static_cast<long>(id));
    report_unanswered(id, r);
    return 12;
}

using trap = int (*)(uint32_t, avpm_answer*, const avpm_request*);
// avpm_comm_service_msg_trap picks by position, so the order here and the numbers there must
// change together.
const trap gChannels[] = {sync_message_trap, fake_sync_message_trap, ping_message_trap, async_message_trap,
                          nop_message_trap};

void unsubscribe_all()
{
    // Profile 4 is left out because it shares the handler of profile 3, which would otherwise be
    // unsubscribed twice.
    for (const uint32_t profile : {1u, 2u, 0u, 3u})
        avpm_cfg_unsubscribe(hdl[profile]);
    for (auto*& h : hdl)
        h = nullptr;
}

// The mutexes go before the group they were allocated from. Nothing may still hold or wait for
// them, and the pending entries must be gone, as their tag is freed here too.
void free_locks()
{
    Tivor::Kpi::mutexFree(comm_group, comm_general_mutex);
    Tivor::Kpi::mutexFree(comm_group, comm_pending_mutex);
    comm_general_mutex = comm_pending_mutex = nullptr;
    Tivor::Kpi::lockGroupFree(comm_group);
    comm_group = nullptr;
    Tivor::Kpi::tagFree(comm_tag);
    comm_tag = nullptr;
}

// Accepts strings that each end in NUL, packed one after another. "/a" NUL "/b" NUL passes with
// length 6; without the last NUL, or with two in a row, it fails. Length 0 passes and stands for
// clearing the list.
bool valid_string_list(const char* value, uint32_t length)
{
    if (length == 0)
        return true;
    if (value[length - 1] != '\0')
        return false;
    // An empty entry would match every path as a prefix and turn holding off altogether.
    for (uint32_t i = 0; i < length; ++i)
        if (value[i] == '\0' && (i == 0 || value[i - 1] == '\0'))
            return false;
    return true;
}

// One length is known, so it is printed both as the buffer and as the message length. A stated
// size of 0 also stands for a header that was not read.
void log_bad_config(std::size_t received, std::size_t stated)
{
    KLOG(3, "halvex: COMMUNICATION: received bad config request from client(invalid size), mbuf_len(%ld) cfg_size(%ld) "
            "mlen(%d) mhlen(%d)",
         static_cast<long>(received), static_cast<long>(stated), static_cast<int>(received),
         static_cast<int>(Tivor::Kctl::MaxPacket));
}

// A verdict given before may not be the one given now: the files kept out are asked about
// again, and nothing cached answers for the service any more.
void forget_verdicts(int id, uint32_t option)
{
    const uint32_t cleared = avpm_cache_clear();
    if (auto* provider = Tivor::Kpi::provider())
        provider->forgetAllowed();
    KLOG(4, "halvex: COMMUNICATION: verdicts forgotten, id=(%d) option(%u) cached(%u)", id, option, cleared);
}

} // namespace

// Has to be called before avpm_comm_init, which hands the folder to the control when it registers.
void avpm_comm_set_run_folder(const std::string& folder)
{
    run_folder = folder;
}

// Returns 0, or -1 with what was set up so far taken down again. The callbacks use the mutexes,
// the handlers and the variables, so these come first and the registration last.
int avpm_comm_init()
{
    comm_group = Tivor::Kpi::lockGroupAlloc("com.halvex.communication.group.lock");
    if (comm_group == nullptr) {
        KLOG(1, "halvex: COMMUNICATION: failed to create group mutex");
        return -1;
    }
    comm_pending_mutex = Tivor::Kpi::mutexAlloc(comm_group);
    if (comm_pending_mutex == nullptr) {
        KLOG(1, "halvex: COMMUNICATION: failed to create queue mutex");
        free_locks();
        return -1;
    }
    comm_general_mutex = Tivor::Kpi::mutexAlloc(comm_group);
    if (comm_general_mutex == nullptr) {
        KLOG(1, "halvex: COMMUNICATION: failed to create communication mutex");
        free_locks();
        return -1;
    }
    comm_tag = Tivor::Kpi::tagAlloc("com.halvex.communication.tag");
    if (comm_tag == nullptr) {
        KLOG(1, "halvex: COMMUNICATION: failed to create memory tag");
        free_locks();
        return -1;
    }
    variables = new std::vector<kernel_variable>;
    variables->reserve(9);
    variables_registered = false;
    comm_pending_entries.clear();
    client = comm_client{};
    comm_active = 0;
    comm_active_sync = 0;
    // Passed one by one below, since the subscription takes a count followed by that many options:
    // the 10 there must match this list.
    const uint32_t user[] = {CFG_ENABLED,      CFG_TIMEOUT,          CFG_DEFAULT_ACTION,   CFG_DEFAULT_TTL,
                             CFG_TRUSTED_PIDS, CFG_TRUSTED_UIDS,     CFG_TRUSTED_PREFIXES, CFG_TRUSTED_SUFFIXES,
                             CFG_TRUSTED_WILDCARDS, CFG_LONGEST_ANALYSIS};
    for (const uint32_t profile : {1u, 2u})
        hdl[profile] = avpm_cfg_subscribe(profile, 10, user[0], user[1], user[2], user[3], user[4], user[5], user[6],
                                          user[7], user[8], user[9]);
    hdl[0] = avpm_cfg_subscribe(0, 4, CFG_PROBE_THRESHOLD, CFG_PROBE_PERIOD, CFG_PROBE_VALIDITY, CFG_LOG_LEVEL);
    hdl[3] = avpm_cfg_subscribe(3, 4, CFG_TRUSTED_PREFIXES, CFG_TRUSTED_SUFFIXES, CFG_TRUSTED_WILDCARDS,
                                CFG_SPECIAL_LOCATIONS);
    // Shared with profile 3, so a change sent to either profile reaches the same handler.
    hdl[4] = hdl[3];
    avpm_sd_init();
    control = new Tivor::Kpi::KernelControl;
    // The wrapper around config_receiver drops its return value, so a refused record shows in the
    // log and not to the sender.
    const int error = control->registerControl(
        run_folder, {do_connect, do_disconnect,
                     [](uint32_t unit, const char* data, std::size_t length) { config_receiver(unit, data, length); },
                     answer_receiver, [](uint32_t, std::size_t length) { log_bad_config(length, 0); },
                     analysing_receiver});
    // Nothing was registered, so no callback can be running and the state can be taken down at
    // once.
    if (error != 0) {
        KLOG(1, "halvex: COMMUNICATION: failed to register kernel control: %s", std::strerror(error));
        delete control;
        control = nullptr;
        free_locks();
        unsubscribe_all();
        avpm_sd_stop();
        delete variables;
        variables = nullptr;
        return -1;
    }
    KLOG(4, "halvex: COMMUNICATION: communication handler registered");
    return 0;
}

// Asks the service to leave and tries to deregister, again and again until the control is no
// longer busy. Even with no client it takes at least three seconds.
void avpm_comm_stop()
{
    for (;;) {
        {
            // Held for the message alone: do_disconnect needs this mutex to clear the client, and
            // would be blocked if it were held through the sleep.
            std::lock_guard lock(*comm_general_mutex);
            if (client.connected && !control->postEvent(Tivor::Kctl::stopEvent()))
                KLOG(1, "halvex: COMMUNICATION: failed to notify user daemon about stopping of communication module");
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (control->deregister() != EBUSY)
            break;
    }
    // The callbacks use the control, the locks and the handlers, so these go only after deregister
    // has stopped returning EBUSY.
    delete control;
    control = nullptr;
    avpm_comm_kernel_variable_unregister();
    free_locks();
    unsubscribe_all();
    avpm_sd_stop();
}

int avpm_comm_is_active()
{
    return comm_active.load() == 1 ? 1 : 0;
}

// Stores a verdict for later opens and returns whether it did. The value is its lifetime in
// milliseconds. A deny is stored without asking about writers. answer_receiver calls this with
// comm_pending_mutex held, so nothing here may take that mutex.
bool avpm_comm_keep_verdict(const avpm_request* request, uint32_t action, uint32_t value)
{
    if (request->key == nullptr)
        return false;
    // An allow is kept only for a file nobody was seen writing since it was asked about, and
    // nobody writes now; one kept for no time needs no asking, it is asked again anyway.
    if (action != static_cast<uint32_t>(Tivor::Kpi::ResultDeny) && value > 0 && request->opened != nullptr) {
        // Asked first because it costs one atomic read; the file itself is asked only when no
        // write was seen since the mark.
        const bool seen = avpm_cache_written_since(request->key, request->writtenMark);
        if (seen || request->opened->mayBeWritten()) {
            // Recording the open writer drops an older cached verdict and warns other requests for
            // the file that took their mark earlier.
            if (!seen)
                avpm_cache_note_written(request->key, "open for writing");
            KLOG(7, "halvex: not cached, the file is open for writing: node(%llu) dev(%u) fpath(%s)",
                 static_cast<unsigned long long>(request->key->fileid), request->key->fsid, request->path);
            return false;
        }
    }
    // Saturates instead of wrapping: a long lifetime must not turn into a short one.
    const uint64_t ttl = static_cast<uint64_t>(value) * 1000u;
    // Milliseconds become microseconds in 64 bits. 5000 gives 5000000; 4294967 still fits in 32
    // bits, while 4294968 would not and is stored as 0xFFFFFFFF, a little over 71 minutes.
    avpm_cache_update(request->key, request->type, ttl > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ttl),
                      static_cast<int>(action), request->stamp != nullptr ? *request->stamp : avpm_cache_stamp{});
    return true;
}

// The order of the tests sets the priority. While the monitor is in its special mode every request
// is either the next probe or, with a probe already out, dropped; outside it, type 3 is sent
// without waiting. Process 1 opening one of the two loader paths gets the fake synchronous way, so
// it never sleeps on the service.
int avpm_comm_service_msg_trap(uint32_t id, avpm_answer* answer, const avpm_request* request)
{
    std::size_t choice = 0;
    if (avpm_sd_active_smode())
        choice = avpm_sd_active_probe() ? 4 : 2;
    else if (request->type == 3)
        choice = 3;
    else if (request->pid == 1 && (std::strcmp(request->path, special_files[0]) == 0 ||
                                   std::strcmp(request->path, special_files[1]) == 0))
        choice = 1;
    return gChannels[choice](id, answer, request);
}

// One client at a time: a second one gets EBUSY, and the first keeps its unit.
int do_connect(uint32_t unit)
{
    std::lock_guard lock(*comm_general_mutex);
    if (client.connected) {
        KLOG(1, "halvex: COMMUNICATION: userspace daemon has been already connected");
        return EBUSY;
    }
    client.unit = unit;
    client.connected = true;
    comm_active = 1;
    KLOG(3, "halvex: COMMUNICATION: userspace daemon has been connected");
    return 0;
}

// Releases every waiter with an allow before the client is forgotten. It blocks until they have
// left, at least one second even when nobody waits.
void do_disconnect(uint32_t)
{
    // Cleared first, so that avpm_comm_is_active already says no while the waiters are being
    // released.
    comm_active = 0;
    KLOG(3, "halvex: COMMUNICATION: user daemon are disconnecting");
    {
        std::lock_guard lock(*comm_pending_mutex);
        // The entries stay listed; each waiter removes and frees its own after it wakes. Setting
        // answered also makes a late answer pass them by.
        for (auto* entry : comm_pending_entries) {
            entry->answer = 3;
            entry->value = 0;
            entry->answered = true;
            if (entry->held != nullptr)
                entry->held->answerNow(static_cast<int>(entry->answer));
            entry->wake.notify_one();
        }
    }
    do
        std::this_thread::sleep_for(std::chrono::seconds(1));
    while (comm_active_sync.load() > 0);
    {
        // Cleared only after the waiters have gone, so until then a new client is refused with
        // EBUSY.
        std::lock_guard lock(*comm_general_mutex);
        if (!client.connected)
            KLOG(1, "halvex: COMMUNICATION: do_disconnect: unreachable code");
        client = comm_client{};
    }
    KLOG(3, "halvex: COMMUNICATION: user daemon has been disconnected");
}

// A record is a header of two 32-bit numbers, code and size, followed by the value. The upper half
// of the code is the profile and the lower half the option, so 0x20003 is option 3 of profile 2.
// Returns EINVAL for a malformed record and 0 otherwise, even when the option is unknown or its
// value is not applied.
int config_receiver(uint32_t, const char* data, std::size_t length)
{
    if (length < Tivor::Kctl::ConfigHeaderSize) {
        log_bad_config(length, 0);
        return EINVAL;
    }
    const uint32_t code = Tivor::Kctl::getU32(data);
    const uint32_t size = Tivor::Kctl::getU32(data + 4);
    const uint32_t profile = code >> 16;
    const uint32_t option = code & 0xFFFFu;
    // Options whose value is one 32-bit number. Four bytes must really be there, whatever size the
    // header states, since getU32 reads them.
    const bool single = option == CFG_ENABLED || option == CFG_TIMEOUT || option == CFG_DEFAULT_TTL ||
                        option == CFG_PROBE_THRESHOLD || option == CFG_PROBE_PERIOD || option == CFG_PROBE_VALIDITY ||
                        option == CFG_DEFAULT_ACTION || option == CFG_LOG_LEVEL || option == CFG_LONGEST_ANALYSIS;
    if (size > Tivor::Kctl::MaxPacket || length < Tivor::Kctl::ConfigHeaderSize + size ||
        (single && length < Tivor::Kctl::ConfigHeaderSize + 4)) {
        log_bad_config(length, size);
        return EINVAL;
    }
    // Profiles above 4 are turned away before the profile is used as an index into hdl.
    if (code >= 0x50000) {
        KLOG(1, "halvex: COMMUNICATION: ERROR: invalid profile(%d)", static_cast<int>(profile));
        return EINVAL;
    }
    const int id = static_cast<int>(++packet_id);
    avpm_cfg_handler* handler = hdl[profile];
    const char* value = data + Tivor::Kctl::ConfigHeaderSize;
    switch (option) {
    case CFG_ENABLED:
    case CFG_TIMEOUT:
    case CFG_DEFAULT_TTL:
    case CFG_PROBE_THRESHOLD:
    case CFG_PROBE_PERIOD:
    case CFG_PROBE_VALIDITY:
    case CFG_LONGEST_ANALYSIS: {
        const uint32_t v = Tivor::Kctl::getU32(value);
        // Applied before it is told: whoever reads the line may rely on the change.
        avpm_cfg_update_u32(handler, option, v);
        KLOG(4, "halvex: COMMUNICATION: config changed, id=(%d) profile(%d) option(%d) value(%u).", id,
             static_cast<int>(profile), static_cast<int>(option), v);
        break;
    }
    case CFG_DEFAULT_ACTION: {
        const uint32_t v = Tivor::Kctl::getU32(value);
        // On the wire 1 is a deny and 0 an allow; they are kept as 2 and 3, the numbers used for
        // answers. Another value leaves the default action as it was.
        const bool valid = v == 1 || v == 0;
        if (valid)
            avpm_cfg_update_u32(handler, option, v == 1 ? 2 : 3);
        KLOG(4, "halvex: COMMUNICATION: config changed: id=(%d) profile(%d) key(%d) value(%u)", id,
             static_cast<int>(profile), static_cast<int>(option), v);
        if (!valid)
            KLOG(1, "halvex: COMMUNICATION: update_config: default_action: got wrong value");
        break;
    }
    case CFG_TRUSTED_PIDS:
    case CFG_TRUSTED_UIDS: {
        // The value is an array of 32-bit ids, so a size such as 6 is refused, while 0 empties the
        // list.
        if (size % 4 != 0) {
            log_bad_config(length, size);
            return EINVAL;
        }
        avpm_cfg_update(handler, option, value, size);
        if (size == 0)
            KLOG(4, "halvex: COMMUNICATION: config changed: id=(%d) profile(%d) key(%d) [clean action]", id,
                 static_cast<int>(profile), static_cast<int>(option));
        for (uint32_t offset = 0; offset < size; offset += 4)
            KLOG(4, "halvex: COMMUNICATION: config changed, id=(%d) profile(%d) option(%d) value(%u).", id,
                 static_cast<int>(profile), static_cast<int>(option), Tivor::Kctl::getU32(value + offset));
        break;
    }
    case CFG_TRUSTED_PREFIXES:
    case CFG_TRUSTED_SUFFIXES:
    case CFG_TRUSTED_WILDCARDS:
    case CFG_SPECIAL_LOCATIONS: {
        if (!valid_string_list(value, size)) {
            log_bad_config(length, size);
            return EINVAL;
        }
        std::string copy(value, size);
        avpm_cfg_update(handler, option, copy.data(), size);
        if (size == 0)
            KLOG(4, "halvex: COMMUNICATION: config changed, id=(%d) profile(%d) option(%d) value[clean action].", id,
                 static_cast<int>(profile), static_cast<int>(option));
        // Steps from string to string: "/a" NUL "/bc" NUL is read at 0 and 3, and the loop ends at
        // 7. The check for a final NUL keeps the last step within the copy.
        for (std::size_t at = 0; at < copy.size(); at += std::strlen(copy.c_str() + at) + 1)
            KLOG(4, "halvex: COMMUNICATION: config changed, id=(%d) profile(%d) option(%d) value(%s).", id,
                 static_cast<int>(profile), static_cast<int>(option), copy.c_str() + at);
        // A file no longer trusted must not stay kept out on a verdict it never had.
        if (option != CFG_SPECIAL_LOCATIONS)
            forget_verdicts(id, option);
        break;
    }
    case CFG_FORGET_VERDICTS:
        // The value, if there is one, is not looked at.
        forget_verdicts(id, option);
        break;
    case CFG_LOG_LEVEL: {
        const uint32_t v = Tivor::Kctl::getU32(value);
        // Goes straight to the logger and not through the profile's handler.
        logger_set_level(v);
        KLOG(4, "halvex: COMMUNICATION: config changed: id=(%d) profile(%d) key(%d) value(%u)", id,
             static_cast<int>(profile), static_cast<int>(option), v);
        break;
    }
    default:
        KLOG(1, "halvex: COMMUNICATION: update_config: unreachable code, id(%d) profile(%u) option(%u)", id, profile,
             option);
        break;
    }
    return 0;
}

// Hands a verdict to the request that waits for it. Only the low 24 bits of the id are compared,
// so ids given to synchronous requests must fit in them; 0x1000007 is read as id 7 with the fake
// mark.
void answer_receiver(uint32_t, const char* data, std::size_t length)
{
    if (length != Tivor::Kctl::AnswerSize) {
        KLOG(3, "halvex: COMMUNICATION: received bad response from client(invalid size), expected(%ld) current(%ld)",
             static_cast<long>(Tivor::Kctl::AnswerSize), static_cast<long>(length));
        return;
    }
    // The decoded value is used without a test, so the length has to be checked first.
    const auto answer = *Tivor::Kctl::decodeAnswer(std::string_view(data, length));
    const uint32_t id = answer.id & 0xFFFFFFu;
    const bool fake_sync = (answer.id & 0x1000000u) != 0;
    bool found = false;
    {
        std::lock_guard lock(*comm_pending_mutex);
        for (auto* entry : comm_pending_entries) {
            // The first answer wins: an entry already answered, by the service or by a disconnect,
            // is passed over, and a repeated answer counts as unmatched.
            if (entry->id != id || entry->answered)
                continue;
            // The service's 1 is a deny; any other action becomes an allow.
            entry->answer = answer.action == 1 ? 2 : 3;
            entry->value = answer.value;
            entry->answered = true;
            // Under the lock: the asking thread cannot give up the entry, nor the held open,
            // before this is done. The verdict is kept before the open goes on, so the same
            // file opened again at once finds it instead of being asked about once more; the
            // asking thread keeps it again when it wakes, to the same effect.
            if (entry->held != nullptr) {
                avpm_comm_keep_verdict(entry->request, entry->answer, entry->value);
                entry->held->answerNow(static_cast<int>(entry->answer));
            }
            entry->wake.notify_one();
            found = true;
            break;
        }
    }
    if (fake_sync || found) {
        KLOG(8, "halvex: COMMUNICATION: got response id=%ld, action=%s type=%s", static_cast<long>(id),
             answer.action == 0 ? "ALLOW" : "DENY", found ? "SYNC" : "FAKE_SYNC");
        avpm_sd_monitor(SD_ANSWER, id, comm_active_sync.load());
    } else {
        avpm_sd_monitor(SD_UNMATCHED_ANSWER, id, comm_active_sync.load());
    }
}

// Prolongs the wait of a request whose file the service is still working on. It neither answers
// nor wakes the waiter, which reads the new limit when its present one runs out.
void analysing_receiver(uint32_t, const char* data, std::size_t length)
{
    const auto record = Tivor::Kctl::decodeStillAnalysing(std::string_view(data, length));
    if (!record) {
        KLOG(3, "halvex: COMMUNICATION: received bad still-analysing record from client(invalid size), expected(%ld) "
                "current(%ld)",
             static_cast<long>(Tivor::Kctl::StillAnalysingSize), static_cast<long>(length));
        return;
    }
    const uint32_t id = record->id & 0xFFFFFFu;
    const uint64_t now = Tivor::Kpi::microtime();
    bool found = false;
    uint64_t until = 0;
    {
        std::lock_guard lock(*comm_pending_mutex);
        for (auto* entry : comm_pending_entries) {
            if (entry->id != id || entry->answered)
                continue;
            const avpm_request* r = entry->request;
            // Each word holds the open for one more time-out: a service that stops saying it
            // (stuck itself) leaves the open to its default soon after. The profile's bound holds
            // however long the service keeps saying it, so a hung engine still falls back.
            uint32_t longest = 0;
            // For other types the longest analysis stays 0, so the bound is the time of sending
            // and the wait gains nothing.
            if (r->type == 1 || r->type == 2)
                avpm_cfg_value_u32(hdl[r->type], CFG_LONGEST_ANALYSIS, &longest, 1);
            const uint64_t bound = entry->sent_us + static_cast<uint64_t>(longest) * 1000u;
            const uint64_t wanted = now + static_cast<uint64_t>(r->timeout) * 1000u;
            // With a time-out of 5 s and a longest analysis of 60 s, a word at 4 s holds until 9
            // s, but one at 58 s only until 60 s instead of 63. The maximum keeps a later word
            // from shortening the hold.
            entry->held_until_us = std::max(entry->held_until_us, std::min(wanted, bound));
            entry->analysing = true;
            until = entry->held_until_us;
            found = true;
            break;
        }
    }
    avpm_sd_monitor(SD_STILL_ANALYSING, id, comm_active_sync.load());
    if (found)
        KLOG(8, "halvex: COMMUNICATION: still analysing id=%ld, held for %ld ms more", static_cast<long>(id),
             static_cast<long>(until > now ? (until - now) / 1000 : 0));
    else
        KLOG(8, "halvex: COMMUNICATION: still analysing id=%ld, nobody waits for it", static_cast<long>(id));
}

// Needs avpm_comm_init to have made the list. Variables should be added before
// avpm_comm_kernel_variable_register, which walks the list once and does not come back for later
// ones.
int avpm_comm_kernel_variable_add(const char* name, uint32_t* counter)
{
    if (name == nullptr) {
        KLOG(1, "halvex: COMMUNICATION: ERROR: Can not add kernel variables without name !");
        return -1;
    }
    if (counter == nullptr) {
        KLOG(1, "halvex: COMMUNICATION: ERROR: Can not add kernel variables wich doesn't have data variable to be "
                "stored in!");
        return -1;
    }
    variables->push_back({name, counter});
    KLOG(4, "halvex: COMMUNICATION: Kernel variable %s was added succesfully!", name);
    return 0;
}

// A variable added as "x" is published as "debug.x", reading straight from the counter it was
// added with.
int avpm_comm_kernel_variable_register()
{
    if (variables == nullptr || variables->empty()) {
        KLOG(1, "halvex: COMMUNICATION: ERROR: Can not register 0 kernel variables!");
        return -1;
    }
    for (const auto& v : *variables)
        Tivor::Kpi::sysctlRegister("debug." + v.name, v.counter);
    variables_registered = true;
    KLOG(4, "halvex: COMMUNICATION: Kernel variables was registered succesfully!");
    return 0;
}

// Frees the list in either case, so nothing can be added until the next avpm_comm_init. When the
// variables were never registered it returns -1, which avpm_comm_stop ignores.
int avpm_comm_kernel_variable_unregister()
{
    if (variables == nullptr || variables->empty() || !variables_registered) {
        KLOG(1, "halvex: COMMUNICATION: ERROR: Can not unregister kernel variables which wasnt registered or is NULL!");
        delete variables;
        variables = nullptr;
        return -1;
    }
    // Withdrawn by the same prefixed names they were registered under, before the list that holds
    // those names is deleted.
    for (const auto& v : *variables)
        Tivor::Kpi::sysctlUnregister("debug." + v.name);
    delete variables;
    variables = nullptr;
    variables_registered = false;
    KLOG(4, "halvex: COMMUNICATION: Kernel variables was unregistered succesfully!");
    return 0;
}
