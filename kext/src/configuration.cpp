/*
 * Keeps per-profile settings in memory as typed byte values that can be replaced while other
 * threads read them. A subscribe call creates or finds the one handler for a profile, seeds its
 * defaults and adds the options the caller names; updates and reads then work only on options the
 * handler already has. Single numbers are read back as 32-bit words, while lists are searched in
 * place as packed words or NUL-terminated strings. Init has to succeed before any other call,
 * since each allocation uses its tag and the updates use its lock.
 */
#include "kext/configuration.h"
#include "kext/logger.h"
#include "kext/wildcard_match.h"

#include "Tivor/Kpi/Locks.h"
#include "Tivor/Kpi/Memory.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <vector>

struct avpm_cfg_option {
    uint32_t type = 0;
    // Size of value in bytes, zero when nothing is stored. For string lists it counts the NUL
    // after each entry, and kfree is given it as the size of the block.
    uint32_t length = 0;
    char* value = nullptr;
};

struct avpm_cfg_handler {
    uint32_t profile = 0;
    std::vector<avpm_cfg_option*> options;
};

namespace {

std::list<avpm_cfg_handler*> cfg_hdls;
Tivor::Kpi::LockGroup* cfg_group = nullptr;
// Writers hold this exclusively while they swap or overwrite an option's value, and list searches
// hold it shared for their whole walk, so a buffer is not freed under a search.
std::shared_mutex* cfg_lock_rw = nullptr;
Tivor::Kpi::MemoryTag* cfg_tag = nullptr;

avpm_cfg_option* find_option(avpm_cfg_handler* handler, uint32_t option)
{
    if (handler == nullptr)
        return nullptr;
    for (auto* node : handler->options)
        if (node->type == option)
            return node;
    return nullptr;
}

void free_option(avpm_cfg_option* node)
{
    Tivor::Kpi::kfree(cfg_tag, node->value, node->length);
    Tivor::Kpi::kfree(cfg_tag, node, sizeof(avpm_cfg_option));
}

// Adding a type twice returns the existing node with its value untouched, so a later subscriber
// cannot reset a setting. The index only serves the failure message.
avpm_cfg_option* add_option(avpm_cfg_handler* handler, uint32_t type, int index)
{
    if (auto* existing = find_option(handler, type))
        return existing;
    auto* node = static_cast<avpm_cfg_option*>(Tivor::Kpi::kalloc(cfg_tag, sizeof(avpm_cfg_option)));
    if (node == nullptr) {
        KLOG(1, "halvex: Failed to allocate memory for avpm_cfg_option, type:%d index:%d", type, index);
        return nullptr;
    }
    node->type = type;
    handler->options.push_back(node);
    return node;
}

// Runs once per handler, when it is created. Profile 3 starts with no options, so its subscribers
// must name the ones they need; an unknown profile is logged and also gets none.
void store_defaults(avpm_cfg_handler* handler)
{
    struct Default {
        uint32_t option;
        uint32_t value;
    };
    std::vector<Default> defaults;
    switch (handler->profile) {
    case 0:
        defaults = {{CFG_PROBE_THRESHOLD, 3}, {CFG_PROBE_PERIOD, 8000}, {CFG_PROBE_VALIDITY, 5000}};
        break;
    case 1:
        defaults = {{CFG_TIMEOUT, 1000}, {CFG_ENABLED, 0}, {CFG_DEFAULT_TTL, 5000}, {CFG_DEFAULT_ACTION, 3},
                    {CFG_LONGEST_ANALYSIS, 0}};
        break;
    case 2:
        defaults = {{CFG_TIMEOUT, 30000}, {CFG_ENABLED, 0}, {CFG_DEFAULT_TTL, 5000}, {CFG_DEFAULT_ACTION, 3},
                    {CFG_LONGEST_ANALYSIS, 0}};
        break;
    case 3:
        break;
    default:
        KLOG(1, "halvex: avpm_cfg_subscribe: unreachable code");
        return;
    }
    int index = 0;
    for (const auto& d : defaults)
        if (add_option(handler, d.option, index++) != nullptr)
            avpm_cfg_update_u32(handler, d.option, d.value);
}

// Matches whole path components: entry "/x" accepts "/x" and "/x/y" but not "/xy", while "/x/"
// accepts anything below it. entryLength must not be zero, because the last character of the entry
// is read. A path shorter than the entry already fails the strncmp, so path[entryLength] stays
// within the string.
bool check_path(const char* entry, std::size_t entryLength, const char* path)
{
    if (std::strncmp(entry, path, entryLength) != 0)
        return false;
    return entry[entryLength - 1] == '/' || path[entryLength] == '\0' || path[entryLength] == '/';
}

// Compares plain bytes with no regard to component borders, so entry "b.so" matches both "/a/b.so"
// and "/ab.so".
bool ends_with(const char* entry, std::size_t entryLength, const char* path)
{
    const std::size_t pathLength = std::strlen(path);
    return entryLength <= pathLength && std::memcmp(path + pathLength - entryLength, entry, entryLength) == 0;
}

void free_locks()
{
    // The lock goes before its group, because freeing it still needs the group.
    Tivor::Kpi::rwLockFree(cfg_group, cfg_lock_rw);
    cfg_lock_rw = nullptr;
    Tivor::Kpi::lockGroupFree(cfg_group);
    cfg_group = nullptr;
}

} // namespace

int avpm_cfg_init()
{
    cfg_group = Tivor::Kpi::lockGroupAlloc("com.halvex.config.group.lock");
    if (cfg_group == nullptr) {
        KLOG(1, "halvex: CONFIG: Failed to allocate memory for config lock attr");
        return -1;
    }
    cfg_lock_rw = Tivor::Kpi::rwLockAlloc(cfg_group);
    if (cfg_lock_rw == nullptr) {
        KLOG(1, "halvex: CONFIG: Failed to allocate memory for config rwlock");
        free_locks();
        return -1;
    }
    cfg_tag = Tivor::Kpi::tagAlloc("com.halvex.config.tag");
    if (cfg_tag == nullptr) {
        KLOG(1, "halvex: CONFIG: Failed to allocate memory for config memory tag");
        free_locks();
        return -1;
    }
    return 0;
}

void avpm_cfg_stop()
{
    // Handlers go first, since freeing their options needs the tag and the tag is freed next. Each
    // call removes the front element, which ends the loop. Pointers from earlier subscribe calls
    // are invalid afterwards.
    while (!cfg_hdls.empty())
        avpm_cfg_unsubscribe(cfg_hdls.front());
    Tivor::Kpi::tagFree(cfg_tag);
    cfg_tag = nullptr;
    free_locks();
}

// Subscribers to the same profile share one handler, and no count of them is kept: a single
// unsubscribe frees it for all. With a count of 0 the call just fetches or creates the handler.
// The variadic arguments are option types read as uint32_t, and count must match how many are
// passed.
avpm_cfg_handler* avpm_cfg_subscribe(uint32_t profile, int count, ...)
{
    avpm_cfg_handler* handler = nullptr;
    for (auto* h : cfg_hdls)
        if (h->profile == profile)
            handler = h;
    if (handler == nullptr) {
        void* memory = Tivor::Kpi::kalloc(cfg_tag, sizeof(avpm_cfg_handler));
        if (memory == nullptr) {
            KLOG(1, "halvex: Failed to allocate memory for avpm_cfg_handler");
            return nullptr;
        }
        handler = new (memory) avpm_cfg_handler;
        handler->profile = profile;
        cfg_hdls.push_back(handler);
        store_defaults(handler);
    }
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i)
        add_option(handler, va_arg(args, uint32_t), i);
    va_end(args);
    return handler;
}

void avpm_cfg_unsubscribe(avpm_cfg_handler* handler)
{
    // Only the pointer is compared, so null or an already removed handler is ignored without being
    // dereferenced.
    const auto it = std::find(cfg_hdls.begin(), cfg_hdls.end(), handler);
    if (it == cfg_hdls.end())
        return;
    cfg_hdls.erase(it);
    for (auto* node : handler->options)
        free_option(node);
    // The handler was built with placement new in kalloc memory, so its destructor is called by
    // hand to release the vector's storage before the block is freed.
    handler->~avpm_cfg_handler();
    Tivor::Kpi::kfree(cfg_tag, handler, sizeof(avpm_cfg_handler));
}

int avpm_cfg_update(avpm_cfg_handler* handler, uint32_t option, const void* value, uint32_t length)
{
    auto* node = find_option(handler, option);
    if (node == nullptr)
        return -1;
    // A null value or zero length clears the option but keeps its node, so a later update can fill
    // it again.
    if (value == nullptr || length == 0) {
        std::unique_lock lock(*cfg_lock_rw);
        Tivor::Kpi::kfree(cfg_tag, node->value, node->length);
        node->value = nullptr;
        node->length = 0;
        return 0;
    }
    // An equal length reuses the buffer and cannot fail for lack of memory. Growing a pid list
    // from 4 to 8 bytes takes the allocating path below instead.
    if (length == node->length) {
        std::unique_lock lock(*cfg_lock_rw);
        if (length == 4) {
            // Single values are read without the lock: one atomic store, never a torn word.
            uint32_t word;
            std::memcpy(&word, value, 4);
            std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(node->value)).store(word);
        } else {
            std::memcpy(node->value, value, length);
        }
        return 0;
    }
    // Allocated before the lock is taken, so a failure leaves the old value in place.
    auto* buffer = static_cast<char*>(Tivor::Kpi::kalloc(cfg_tag, length));
    if (buffer == nullptr) {
        KLOG(1, "halvex: Failed to allocate memory for payload, profile:%u type:%u size:%u", handler->profile, option,
             length);
        return -1;
    }
    std::memcpy(buffer, value, length);
    std::unique_lock lock(*cfg_lock_rw);
    Tivor::Kpi::kfree(cfg_tag, node->value, node->length);
    node->value = buffer;
    node->length = length;
    return 0;
}

int avpm_cfg_update_u32(avpm_cfg_handler* handler, uint32_t option, uint32_t value)
{
    return avpm_cfg_update(handler, option, &value, sizeof(value));
}

// A missing option, a null handler or a value under 4 bytes yields 0, which the caller cannot tell
// from a stored 0. Mode 2 reads under the shared lock; any other mode relies on the atomic load
// alone.
void avpm_cfg_value_u32(avpm_cfg_handler* handler, uint32_t option, uint32_t* destination, int mode)
{
    std::shared_lock<std::shared_mutex> lock;
    if (mode == 2)
        lock = std::shared_lock(*cfg_lock_rw);
    auto* node = find_option(handler, option);
    if (node == nullptr || node->length < 4 || node->value == nullptr) {
        *destination = 0;
        KLOG(5, "halvex: Failed to get config with type:%u profile:%d", option,
             handler != nullptr ? static_cast<int>(handler->profile) : -1);
        return;
    }
    *destination = std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(node->value)).load();
}

// The type of key follows the option: a pointer to a 32-bit number for pids and uids, otherwise a
// NUL-terminated path. Returns 1 at the first match, and 0 for an absent or empty list or a null
// key.
int avpm_cfg_list_find(avpm_cfg_handler* handler, uint32_t option, const void* key)
{
    std::shared_lock lock(*cfg_lock_rw);
    auto* node = find_option(handler, option);
    if (node == nullptr || node->length == 0 || key == nullptr)
        return 0;
    if (option == CFG_TRUSTED_PIDS || option == CFG_TRUSTED_UIDS) {
        uint32_t wanted;
        std::memcpy(&wanted, key, 4);
        // Only whole words are compared: with 6 bytes stored, offset 0 is checked and the last two
        // bytes are ignored.
        for (uint32_t offset = 0; offset + 4 <= node->length; offset += 4) {
            uint32_t element;
            std::memcpy(&element, node->value + offset, 4);
            if (element == wanted)
                return 1;
        }
        return 0;
    }
    const auto* path = static_cast<const char*>(key);
    const char* end = node->value + node->length;
    for (const char* entry = node->value; entry < end;) {
        const auto* nul = static_cast<const char*>(std::memchr(entry, '\0', static_cast<std::size_t>(end - entry)));
        if (nul == nullptr)
            return 0; // stored lists always end with a NUL; never read past the value
        const auto length = static_cast<std::size_t>(nul - entry);
        // Empty entries are skipped because a zero-length suffix would match every path and
        // check_path would read before the entry.
        if (length > 0) {
            bool match = false;
            if (option == CFG_TRUSTED_PREFIXES)
                match = check_path(entry, length, path);
            else if (option == CFG_TRUSTED_SUFFIXES)
                match = ends_with(entry, length, path);
            else
                match = FastWildCompare(entry, path);
            if (match)
                return 1;
        }
        // Steps over the NUL: in "a\0bc\0", 5 bytes long, the entries start at 0 and 2, and the
        // next step lands on end and stops the loop.
        entry = nul + 1;
    }
    return 0;
}
