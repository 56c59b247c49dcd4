#pragma once

#include "kext/cache.h"

#include "Tivor/Kpi/Scopes.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct avpm_request {
    uint32_t type;
    uint32_t uid;
    uint32_t pid;
    uint32_t ppid;
    uint32_t pgid;
    uint32_t timeout;
    uint32_t flags;
    const char* path;
    const char* path2;
    const char* owner;
    const avpm_cache_key* key;
    const avpm_cache_stamp* stamp = nullptr;
    // The opened file's own descriptor, handed to the service with the request; -1 for none.
    int descriptor = -1;
    // The held open, let go as soon as the service's answer comes, by the thread that takes
    // the answer: the wake-up of the thread that asked is then off the open's way. Null for
    // whatever must be done before the operation goes on (an execution is read further).
    Tivor::Kpi::Vnode* held = nullptr;
    // The opened file, for a verdict that may be kept: it is kept only when nobody was seen
    // writing the file since writtenMark (avpm_cache_written_mark()) and nobody writes it now.
    Tivor::Kpi::Vnode* opened = nullptr;
    uint64_t writtenMark = 0;
};

// Request flags: bit 0 a probe, bit 1 a file in a special location, bit 2 a report that the
// request with this id was let through by its default verdict, unanswered.
enum : uint32_t {
    AVPM_FLAG_PROBE = 1,
    AVPM_FLAG_SPECIAL = 2,
    AVPM_FLAG_UNANSWERED = 4,
};

struct avpm_answer {
    uint32_t id;
    uint32_t action; // a kauth result: 2 deny, 3 defer
    uint32_t value;
};

enum : int {
    TRAP_CACHEABLE = 1,
    TRAP_SEND_FAILED = 2,
    TRAP_NO_WAIT = 4,
    TRAP_DROPPED = 8,
};

// The folder the control and the kernel-event socket live in; set before avpm_comm_init.
void avpm_comm_set_run_folder(const std::string& folder);

int avpm_comm_init();
void avpm_comm_stop();
int avpm_comm_is_active();
int avpm_comm_service_msg_trap(uint32_t id, avpm_answer* answer, const avpm_request* request);
// Keeps the service's verdict for the request's file (nothing when the request has no key):
// action as the service answered it, for value seconds. An allow is not kept for a file seen
// written since the request went out, or open for writing now. Whether it was kept.
bool avpm_comm_keep_verdict(const avpm_request* request, uint32_t action, uint32_t value);
int avpm_comm_kernel_variable_add(const char* name, uint32_t* counter);
int avpm_comm_kernel_variable_register();
int avpm_comm_kernel_variable_unregister();

// The control's callbacks, reached directly by tests.
int do_connect(uint32_t unit);
void do_disconnect(uint32_t unit);
int config_receiver(uint32_t unit, const char* data, std::size_t length);
void answer_receiver(uint32_t unit, const char* data, std::size_t length);
void analysing_receiver(uint32_t unit, const char* data, std::size_t length);
