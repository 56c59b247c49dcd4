/*
 * Puts file accesses to a service for a verdict and hands the answer back to the provider that
 * reported them. Vnode events go through VnodeScopeListener to ServiceRequest, which tries the
 * verdict cache and the trusted lists before doRequest asks; file events go from FileScopeListener
 * to doRequest, and their verdict is ignored. tivor_start brings up configuration, communication
 * and cache before it registers the listeners, and tivor_stop removes the listeners first. The
 * listeners share the configuration handlers and the counters, both indexed by request type.
 */
#include "kext/kext.h"
#include "kext/cache.h"
#include "kext/configuration.h"
#include "kext/logger.h"

#include "Tivor/Kpi/Memory.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The path buffer is PATH_MAX: with a shorter one every file of a longer path would pass
// unheld. Two such paths still fit one 10240-byte record.
constexpr std::size_t PathBuffer = PATH_MAX;

Tivor::Kpi::MemoryTag* kext_tag = nullptr;
// Indexed by profile, which is also the request type. Slot 0 stays null, and slot 4 is the same
// pointer as slot 3.
avpm_cfg_handler* hdl[5] = {};
// The three counter arrays are indexed by request type, 1 to 4. They are plain integers because
// tivor_start hands out the addresses of single slots, so code here goes through atomic_ref to
// change or read them while listeners run.
uint32_t all_requests[5];
uint32_t dropped_requests[5];
uint32_t timeout_requests[5];
std::atomic<uint32_t> last_id{0};
// These two record which listeners are registered, so that tivor_stop removes just those.
bool vnode_listening = false;
bool fileop_listening = false;

void increment(uint32_t* counters, uint32_t type)
{
    std::atomic_ref<uint32_t>(counters[type]).fetch_add(1);
}

// Call it only with both listeners off: they read hdl without a lock, and it is cleared here.
// tivor_start also comes here when avpm_cache_init has failed, so avpm_cache_stop must cope with a
// cache that never came up.
void deinitialize_modules()
{
    avpm_comm_stop();
    avpm_cache_stop();
    // Stops at 3 because slot 4 holds the same handler, which would otherwise be handed in twice.
    for (const uint32_t profile : {1u, 2u, 3u})
        avpm_cfg_unsubscribe(hdl[profile]);
    for (auto*& h : hdl)
        h = nullptr;
    avpm_cfg_stop();
}

// Gives false when the attributes cannot be read or one of the three that make up the key is
// missing. The key is then left as it was, while attrs and error are filled for the caller's log;
// error may be 0 if only an attribute was missing.
bool fill_key(Tivor::Kpi::Vnode& vnode, avpm_cache_key& key, Tivor::Kpi::VnodeAttributes& attrs, int& error)
{
    error = vnode.attributes(attrs);
    if (error != 0 || !attrs.hasModifyTime || !attrs.hasFileId || !attrs.hasFsId)
        return false;
    // Clears padding as well as fields, so the bytes between the fields do not differ from one key
    // to another.
    std::memset(&key, 0, sizeof(key));
    key.fsid = attrs.fsId;
    key.fileid = attrs.fileId;
    key.mtime_sec = attrs.modifyTime.tv_sec;
    key.mtime_nsec = attrs.modifyTime.tv_nsec;
    return true;
}

// Taken from the same attributes as the key, before the request goes out: a file changed
// while it was analysed has moved on from the stamp its verdict is cached under.
avpm_cache_stamp stamp_of(const Tivor::Kpi::VnodeAttributes& attrs)
{
    // What the provider does not supply stays 0. Without a change time, two stamps of one file can
    // differ only by size.
    avpm_cache_stamp stamp{};
    if (attrs.hasChangeTime) {
        stamp.ctime_sec = attrs.changeTime.tv_sec;
        stamp.ctime_nsec = attrs.changeTime.tv_nsec;
    }
    if (attrs.hasSize)
        stamp.size = attrs.size;
    return stamp;
}

bool in_trusted_paths(avpm_cfg_handler* handler, const char* path)
{
    // One matching list is enough, and the later ones are then not searched.
    return avpm_cfg_list_find(handler, CFG_TRUSTED_WILDCARDS, path) || avpm_cfg_list_find(handler, CFG_TRUSTED_PREFIXES, path) ||
           avpm_cfg_list_find(handler, CFG_TRUSTED_SUFFIXES, path);
}

// Reads the attributes afresh. A failed read counts the same as an empty file, and both callers
// then defer without asking.
bool has_data(Tivor::Kpi::Vnode& vnode, const char* path)
{
    Tivor::Kpi::VnodeAttributes attrs;
    if (vnode.attributes(attrs) != 0 || !attrs.hasSize || attrs.size == 0) {
        KLOG(8, "halvex: Skipping empty or not accesible file [%s]", path);
        return false;
    }
    return true;
}

} // namespace

// Ids run through 24 bits and wrap to 0: after 0xFFFFFE come 0xFFFFFF, 0 and 1. If another thread
// takes an id in between, the exchange fails and reloads current, so next is worked out again and
// two callers do not get the same step.
uint32_t generate_id()
{
    uint32_t current = last_id.load();
    uint32_t next;
    do
        next = current < 0xFFFFFFu ? current + 1 : 0;
    while (!last_id.compare_exchange_weak(current, next));
    return next;
}

void kext_set_last_id(uint32_t id)
{
    last_id = id;
}

// array picks the counters: 0 for all, 1 for dropped, 2 for timed out. Neither index is checked,
// so array must be 0 to 2 and type 0 to 4.
uint32_t kext_counter(int array, uint32_t type)
{
    uint32_t* arrays[] = {all_requests, dropped_requests, timeout_requests};
    return std::atomic_ref<uint32_t>(arrays[array][type]).load();
}

// Sends one request and returns the action to take, replacing a missing answer with the configured
// default for the type. kept may be null; otherwise it is set on each path and becomes true only
// for an allow that the service gave and that was stored. r->path must not be null, since it is
// logged as it stands.
int doRequest(avpm_request* r, bool* kept)
{
    if (kept != nullptr)
        *kept = false;
    const uint32_t id = generate_id();
    // These two may be null, and a null pointer must not reach a %s.
    const char* path2 = r->path2 ? r->path2 : "(null)";
    const char* owner = r->owner ? r->owner : "(null)";
    switch (r->type) {
    case 1:
        KLOG(7, "halvex: on-access: id=%ld, pid=%d, uid=%d, path=%s, owner=%s", static_cast<long>(id),
             static_cast<int>(r->pid), static_cast<int>(r->uid), r->path, owner);
        break;
    case 2:
        KLOG(5, "halvex: on-exec: id=%ld, pid=%d, uid=%d, path=%s, owner=%s", static_cast<long>(id),
             static_cast<int>(r->pid), static_cast<int>(r->uid), r->path, owner);
        break;
    case 3:
        KLOG(6, "halvex: on-prefetch: id=%ld, pid=%d, uid=%d, path=%s, path_old=%s owner=%s", static_cast<long>(id),
             static_cast<int>(r->pid), static_cast<int>(r->uid), r->path, path2, owner);
        break;
    case 4:
        KLOG(8, "halvex: on-notify: id=%ld, pid=%d, uid=%d, path=%s, owner=%s", static_cast<long>(id),
             static_cast<int>(r->pid), static_cast<int>(r->uid), r->path, owner);
        break;
    default:
        KLOG(1, "halvex: fatal error: unreachable code, profile(%d)", static_cast<int>(r->type));
        // Leaves before the counters and hdl are indexed, so an unknown type cannot reach past
        // their five slots.
        return Tivor::Kpi::ResultDefer;
    }
    increment(all_requests, r->type);
    avpm_answer answer{0, 3, 0};
    const int result = avpm_comm_service_msg_trap(id, &answer, r);
    if (result & (TRAP_SEND_FAILED | TRAP_NO_WAIT)) {
        // Either flag tested above means that no answer came from the service. A dropped request
        // is counted for each type, but one that merely went unanswered only for types 1 and 2. An
        // open that runs out of time thus adds one to timeout_requests[1] and none to
        // dropped_requests[1].
        if (result & TRAP_DROPPED)
            increment(dropped_requests, r->type);
        else if (r->type == 1 || r->type == 2)
            increment(timeout_requests, r->type);
        // The defaults come from the handler of the request's own type; type 4 reads those of
        // profile 3 through the shared slot.
        avpm_cfg_value_u32(hdl[r->type], CFG_DEFAULT_ACTION, &answer.action, 1);
        avpm_cfg_value_u32(hdl[r->type], CFG_DEFAULT_TTL, &answer.value, 1);
    }
    // A verdict nobody gave is never kept: an allow on a time-out would otherwise let the file
    // through, unasked, for the whole lifetime of the default.
    const bool defaulted = (result & (TRAP_SEND_FAILED | TRAP_NO_WAIT)) != 0;
    const bool refused = answer.action == static_cast<uint32_t>(Tivor::Kpi::ResultDeny);
    // The key is null for file events and for files whose attributes were incomplete, so their
    // verdicts are not cached. A default may be stored only when it is a refusal.
    if ((result & TRAP_CACHEABLE) && r->key != nullptr && (!defaulted || refused)) {
        KLOG(8, "halvex: adding to cache : type(%d) node(%llu) dev(%u) ttl(%u) action(%d) fpath(%s)",
             static_cast<int>(r->type), static_cast<unsigned long long>(r->key->fileid), r->key->fsid, answer.value,
             static_cast<int>(answer.action), r->path);
        // Only an allow the service gave and let be kept: a value of 0 asks to be asked again.
        const bool keptNow = avpm_comm_keep_verdict(r, answer.action, answer.value);
        // An allow with value 60000 that was stored gives true; the same allow with value 0, or a
        // refusal with 60000, gives false.
        if (kept != nullptr)
            *kept = keptNow && !defaulted && !refused && answer.value > 0;
    }
    return static_cast<int>(answer.action);
}

// Decides one open (profile 1) or execution (profile 2). The steps go from cheap to costly:
// enabled flag, cache, opener, path, request. With knownOnly set it stops after the cache and
// never asks the service.
int ServiceRequest(uint32_t profile, Tivor::Kpi::Context& context, Tivor::Kpi::Vnode& vnode, bool knownOnly)
{
    avpm_cfg_handler* handler = hdl[profile];
    uint32_t enabled = 0;
    avpm_cfg_value_u32(handler, CFG_ENABLED, &enabled, 1);
    // A disabled profile defers before the vnode is touched, so its cached verdicts are not
    // applied either.
    if (enabled == 0)
        return Tivor::Kpi::ResultDefer;
    avpm_cache_key key{};
    Tivor::Kpi::VnodeAttributes attrs;
    int error = 0;
    const bool haveKey = fill_key(vnode, key, attrs, error);
    const avpm_cache_stamp stamp = stamp_of(attrs);
    int cached = 0;
    // Without a key there is no lookup, and the request goes out each time. The stamp must match
    // too: a file whose modification time was put back still has a newer change time and misses.
    bool hit = haveKey && avpm_cache_lookup(&key, profile, &cached, stamp);
    // Bytes written through a descriptor opened before, or a shared mapping, move no stamp: an
    // allow cached for the file holds only while nobody writes it. A refusal stands. A miss is
    // not probed: what it asks for is kept only if nobody writes the file once it is answered.
    if (hit && cached != Tivor::Kpi::ResultDeny && vnode.mayBeWritten()) {
        KLOG(7, "halvex: not cached, the file is open for writing: node(%llu) dev(%u)",
             static_cast<unsigned long long>(key.fileid), key.fsid);
        avpm_cache_note_written(&key, "open for writing");
        // From here the access is treated as a miss: it is asked about again or, with knownOnly,
        // answered with ResultAskLater.
        hit = false;
    }
    // A cached allow is the answer whoever opens: it is given before the opener is read from
    // /proc, which is the costly part of a held open. A cached refusal still yields to trust.
    if (hit && cached != Tivor::Kpi::ResultDeny)
        return cached;
    // A cached refusal ends here too, because the opener may be trusted and that has not been
    // checked yet. The opener is not read before this point.
    if (knownOnly)
        return Tivor::Kpi::ResultAskLater;
    const uint32_t uid = context.uid();
    const auto pid = static_cast<uint32_t>(context.pid());
    if (avpm_cfg_list_find(handler, CFG_TRUSTED_PIDS, &pid) || avpm_cfg_list_find(handler, CFG_TRUSTED_UIDS, &uid)) {
        KLOG(8, "halvex: InTrustedList pid:[%d] uid:[%d]", static_cast<int>(pid), static_cast<int>(uid));
        return Tivor::Kpi::ResultDefer;
    }
    // Only a refusal can still be a hit here, since a cached allow has returned above.
    if (hit)
        return cached;
    // The request still goes out without a key; only the cache is left out of it.
    if (!haveKey) {
        KLOG(3, "halvex: Can't get vnode attributes, is_supported(modify_time:%llu file_id:%llu fs_id:%llu) "
                "v_name=(%s) errno:(%d), skipping cache",
             static_cast<unsigned long long>(attrs.hasModifyTime), static_cast<unsigned long long>(attrs.hasFileId),
             static_cast<unsigned long long>(attrs.hasFsId), vnode.name(), error);
    }
    auto* path = static_cast<char*>(Tivor::Kpi::kalloc(kext_tag, PathBuffer));
    if (path == nullptr) {
        KLOG(1, "halvex: CreateVnodePath: OSMalloc error");
        error = 12;
    } else {
        error = vnode.path(path, PathBuffer);
        // A path too long to name still leaves the opened file itself: the request goes by its
        // descriptor alone, with an empty path, rather than letting the open through unasked.
        if ((error == ENOSPC || error == ENAMETOOLONG) && vnode.descriptor() >= 0) {
            KLOG(5, "halvex: path too long for pid:[%d], asking by descriptor alone", static_cast<int>(pid));
            path[0] = '\0';
            error = 0;
        }
    }
    // Reached with an error when there is no buffer, when a path is too long and no descriptor
    // stands in for it, or on other path errors. The access then goes on without a request.
    if (error != 0) {
        if (haveKey)
            KLOG(1, "halvex: Failed to retrieve path from vnode: { node(%llu), dev(%u) v_name:(%s) }, process(pid:[%d] "
                    "uid:[%d], errno:(%d)",
                 static_cast<unsigned long long>(key.fileid), key.fsid, vnode.name(), static_cast<int>(pid),
                 static_cast<int>(uid), error);
        else
            KLOG(1, "halvex: Failed to retrieve path from vnode: v_name:(%s), process(pid:[%d] uid:[%d], errno:(%d)",
                 vnode.name(), static_cast<int>(pid), static_cast<int>(uid), error);
        Tivor::Kpi::kfree(kext_tag, path, PathBuffer);
        return Tivor::Kpi::ResultDefer;
    }
    // Stays a defer for empty files and for trusted paths; only an answer from doRequest changes
    // it.
    int result = Tivor::Kpi::ResultDefer;
    if (!has_data(vnode, path)) {
    } else {
        if (haveKey)
            KLOG(11, "halvex: [%d] file { node(%llu) dev(%u) } Searching path : %s", static_cast<int>(pid),
                 static_cast<unsigned long long>(key.fileid), key.fsid, path);
        else
            KLOG(11, "halvex: [%d] Searching path : %s", static_cast<int>(pid), path);
        if (in_trusted_paths(handler, path)) {
            KLOG(7, "halvex: InTrustedPathList pid:[%d] uid:[%d] path:[%s]", static_cast<int>(pid),
                 static_cast<int>(uid), path);
        } else {
            // The profile goes in as the request type, so doRequest indexes hdl and its counters
            // with it. The path, key and stamp are borrowed from this call and do not outlive it.
            avpm_request request{profile, uid, pid, static_cast<uint32_t>(context.ppid()),
                                 static_cast<uint32_t>(context.pgid()), 0, 0, path, nullptr, nullptr,
                                 haveKey ? &key : nullptr, haveKey ? &stamp : nullptr};
            avpm_cfg_value_u32(handler, CFG_TIMEOUT, &request.timeout, 1);
            // The service learns from the opened file itself which file its verdict is for.
            request.descriptor = vnode.descriptor();
            // Lets the thread that takes the service's answer release an open at once. An
            // execution is left out because its process is read further before it goes on.
            if (profile == 1)
                request.held = &vnode;
            // The mark is taken before the request is sent, so a write noted while the service is
            // still deciding can be told from an earlier one, and an allow is then not stored.
            if (haveKey) {
                request.opened = &vnode;
                request.writtenMark = avpm_cache_written_mark();
            }
            bool kept = false;
            result = doRequest(&request, &kept);
            // Reached only for a stored allow from the service. A default allow after a time-out
            // must not get here, or later opens of the file would not be asked about.
            if (kept)
                vnode.keepOutWhileUnchanged();
        }
    }
    // Freed only now because the request points into this buffer.
    Tivor::Kpi::kfree(kext_tag, path, PathBuffer);
    return result;
}

// Sorts vnode events by their action bits, and the order of the tests matters. A delete or
// attribute bit wins over a read, so a read combined with an attribute change drops the cached
// verdict and asks nothing. An action with none of the known bits defers.
int VnodeScopeListener(Tivor::Kpi::Context& context, uint32_t action, Tivor::Kpi::Vnode& vnode)
{
    using namespace Tivor::Kpi;
    // With no service connected there is nobody to ask, so the event defers before the cache is
    // looked at.
    if (!avpm_comm_is_active() || !vnode.isRegular())
        return ResultDefer;
    if ((action & VnodeAccess) || vnode.isSystem())
        return ResultDefer;
    // These actions remove the file or change its attributes, so whatever is cached for it is
    // dropped rather than judged.
    if (action & (VnodeDelete | VnodeDeleteChild | VnodeWriteAttributes | VnodeWriteExtAttributes)) {
        avpm_cache_key key{};
        VnodeAttributes attrs;
        int error = 0;
        if (!fill_key(vnode, key, attrs, error)) {
            KLOG(8, "halvex: [%d] Can't get vnode attributes, is_supported(modify_time:%llu file_id:%llu fs_id:%llu), "
                    "v_name:(%s), error:(%d)",
                 context.pid(), static_cast<unsigned long long>(attrs.hasModifyTime),
                 static_cast<unsigned long long>(attrs.hasFileId), static_cast<unsigned long long>(attrs.hasFsId),
                 vnode.name(), error);
        } else {
            KLOG(8, "halvex: [%d] Cache invalidated item { node(%llu) dev(%u) } vnode_delete_child=%u vnode_delete=%u "
                    "vnode_write_attributes=%u vnode_write_extattributes=%u",
                 context.pid(), static_cast<unsigned long long>(key.fileid), key.fsid,
                 (action & VnodeDeleteChild) ? 1u : 0u, (action & VnodeDelete) ? 1u : 0u,
                 (action & VnodeWriteAttributes) ? 1u : 0u, (action & VnodeWriteExtAttributes) ? 1u : 0u);
            avpm_cache_note_written(&key, "vnode");
        }
        return ResultDefer;
    }
    const bool knownOnly = (action & VnodeKnownOnly) != 0;
    // Tested before reading, so an action with both bits is judged as an execution. An open may
    // use a verdict cached for an execution, but not the other way round.
    if (action & VnodeExecute)
        return ServiceRequest(2, context, vnode, knownOnly);
    if (action & (VnodeReadData | VnodeWriteData))
        return ServiceRequest(1, context, vnode, knownOnly);
    return ResultDefer;
}

// Tells the service about executions, renames and closes after writing. These are notices: the
// return value is ResultDefer on each path, whatever the service answers.
int FileScopeListener(Tivor::Kpi::Context& context, uint32_t action, Tivor::Kpi::Vnode* vnode, const char* first,
                      const char* second, uint32_t flags)
{
    using namespace Tivor::Kpi;
    // A close without the modified flag counts as no event at all and leaves at the check below.
    const bool isClose = action == FileopClose && (flags & FileopCloseModified);
    // A writer through a mapping is seen only by this close: whatever was cached for the
    // file before it may describe other bytes.
    if (isClose && vnode != nullptr && vnode->isRegular()) {
        avpm_cache_key key{};
        VnodeAttributes attrs;
        int error = 0;
        if (fill_key(*vnode, key, attrs, error))
            avpm_cache_note_written(&key, "closed after writing");
    }
    // Comes after the cache was told about the write, so a stale verdict is dropped even while no
    // service is connected.
    if ((!isClose && action != FileopExec && action != FileopRename) || !avpm_comm_is_active())
        return ResultDefer;
    const uint32_t uid = context.uid();
    const auto pid = static_cast<uint32_t>(context.pid());
    uint32_t enabled = 0;
    avpm_cfg_value_u32(hdl[1], CFG_ENABLED, &enabled, 1);
    uint32_t requestFlags = 0;
    // For a rename, second is the new name and is the path judged; the old name in first travels
    // as path2.
    const char* path = second;
    // A rename is taken by its names alone, and vnode is not looked at. The other events need a
    // regular, non-system file with data in it.
    if (action != FileopRename) {
        if (vnode == nullptr || !vnode->isRegular() || vnode->isSystem() || !has_data(*vnode, path))
            return ResultDefer;
        // A special location is reported even when profile 1 is disabled, and the request carries
        // bit 2 to show it.
        if (avpm_cfg_list_find(hdl[3], CFG_SPECIAL_LOCATIONS, path)) {
            KLOG(8, "halvex: InSpecLocationsList path:[%s]", path);
            requestFlags |= 2u;
            enabled = 1;
        }
    }
    if (enabled == 0)
        return ResultDefer;
    // Trusted pids and uids come from profile 1 because profile 3 is not subscribed with those
    // lists; the path lists below are profile 3's own.
    if (avpm_cfg_list_find(hdl[1], CFG_TRUSTED_PIDS, &pid) || avpm_cfg_list_find(hdl[1], CFG_TRUSTED_UIDS, &uid)) {
        KLOG(8, "halvex: InTrustedList pid:[%d] uid:[%d]", static_cast<int>(pid), static_cast<int>(uid));
        return ResultDefer;
    }
    if (in_trusted_paths(hdl[3], path)) {
        KLOG(7, "halvex: InTrustedPathList pid:[%d] uid:[%d] path:[%s]", static_cast<int>(pid), static_cast<int>(uid),
             path);
        return ResultDefer;
    }
    // Executions go out as type 4, renames and closes as type 3. Key and stamp stay null, so
    // doRequest does not cache the verdict.
    avpm_request request{action == FileopExec ? 4u : 3u, uid, pid, static_cast<uint32_t>(context.ppid()),
                         static_cast<uint32_t>(context.pgid()), 0, requestFlags, path,
                         action == FileopRename ? first : nullptr, nullptr, nullptr};
    doRequest(&request);
    return ResultDefer;
}

// Brings the parts up in the order in which they depend on each other and returns 0, or 5 after
// undoing the steps already done. A failed start must leave nothing behind, since another start
// may follow.
int tivor_start()
{
    KLOG(3, "halvex: kext_start: kernel extention is starting");
    // The arrays are static and keep their counts over a stop, so each start clears them.
    std::memset(all_requests, 0, sizeof(all_requests));
    std::memset(dropped_requests, 0, sizeof(dropped_requests));
    std::memset(timeout_requests, 0, sizeof(timeout_requests));
    if (avpm_cfg_init() != 0) {
        KLOG(1, "halvex: kext_start: failed to initialize config module");
        return 5;
    }
    const uint32_t user[] = {CFG_ENABLED, CFG_TIMEOUT, CFG_DEFAULT_ACTION, CFG_DEFAULT_TTL, CFG_TRUSTED_PIDS,
                             CFG_TRUSTED_UIDS, CFG_TRUSTED_PREFIXES, CFG_TRUSTED_SUFFIXES, CFG_TRUSTED_WILDCARDS};
    // The 9 must equal the number of options that follow, as the callee cannot count variadic
    // arguments itself.
    for (const uint32_t profile : {1u, 2u})
        hdl[profile] = avpm_cfg_subscribe(profile, 9, user[0], user[1], user[2], user[3], user[4], user[5], user[6],
                                          user[7], user[8]);
    hdl[3] = avpm_cfg_subscribe(3, 4, CFG_TRUSTED_PREFIXES, CFG_TRUSTED_SUFFIXES, CFG_TRUSTED_WILDCARDS,
                                CFG_SPECIAL_LOCATIONS);
    // Lets doRequest look up the defaults for type 4 without a case of its own.
    hdl[4] = hdl[3];
    if (avpm_comm_init() != 0) {
        KLOG(1, "halvex: kext_start: failed to initialize communication layer");
        // Undone by hand because neither communication nor cache is up yet, and
        // deinitialize_modules would stop both.
        for (const uint32_t profile : {1u, 2u, 3u})
            avpm_cfg_unsubscribe(hdl[profile]);
        avpm_cfg_stop();
        return 5;
    }
    if (avpm_cache_init() != 0) {
        KLOG(1, "halvex: kext_start: failed to initialize kernel cache module");
        deinitialize_modules();
        return 5;
    }
    // Publishes the slots for types 1 to 3; type 4 is counted but has no name here. The addresses
    // point into static arrays, so they stay valid after this function returns.
    const struct {
        const char* name;
        uint32_t* counter;
    } nodes[] = {
        {"halvex_statistics_all_open", &all_requests[1]},         {"halvex_statistics_all_exec", &all_requests[2]},
        {"halvex_statistics_all_prefetch", &all_requests[3]},     {"halvex_statistics_dropped_open", &dropped_requests[1]},
        {"halvex_statistics_dropped_exec", &dropped_requests[2]}, {"halvex_statistics_dropped_prefetch", &dropped_requests[3]},
        {"halvex_statistics_timeout_open", &timeout_requests[1]}, {"halvex_statistics_timeout_exec", &timeout_requests[2]},
        {"halvex_statistics_timeout_prefetch", &timeout_requests[3]},
    };
    for (const auto& node : nodes)
        avpm_comm_kernel_variable_add(node.name, node.counter);
    avpm_comm_kernel_variable_register();
    // Needed before the first listener is registered, because ServiceRequest allocates its path
    // buffer with this tag.
    kext_tag = Tivor::Kpi::tagAlloc("com.halvex.kext.tag");
    if (kext_tag == nullptr) {
        KLOG(1, "halvex: kext_start: failed to create malloc tag");
        deinitialize_modules();
        return 5;
    }
    auto* provider = Tivor::Kpi::provider();
    // Registered last, since events may arrive as soon as this succeeds and they use the handlers,
    // the cache and the tag. A null provider is handled like a refused registration.
    if (provider == nullptr || provider->listenVnode(VnodeScopeListener) != 0) {
        KLOG(1, "halvex: kext_start: failed to subscribe on KAUTH_SCOPE_VNODE");
        deinitialize_modules();
        Tivor::Kpi::tagFree(kext_tag);
        kext_tag = nullptr;
        return 5;
    }
    vnode_listening = true;
    if (provider->listenFileop(FileScopeListener) != 0) {
        // The vnode listener is already live, so it goes first; otherwise it could run on modules
        // that are being taken down.
        provider->unlistenVnode();
        vnode_listening = false;
        KLOG(1, "halvex: kext_start: failed to subscribe on KAUTH_SCOPE_FILEOP");
        deinitialize_modules();
        Tivor::Kpi::tagFree(kext_tag);
        kext_tag = nullptr;
        return 5;
    }
    fileop_listening = true;
    KLOG(3, "halvex: kext_start: kernel extension is initialized successfully");
    return 0;
}

// Takes things down in the reverse direction: listeners, modules, tag. The flags let it skip a
// listener that is not registered, and a null provider skips both.
int tivor_stop()
{
    if (auto* provider = Tivor::Kpi::provider()) {
        if (vnode_listening)
            provider->unlistenVnode();
        if (fileop_listening)
            provider->unlistenFileop();
    }
    vnode_listening = fileop_listening = false;
    deinitialize_modules();
    // Freed after the listeners are removed, because ServiceRequest still needs the tag to free
    // its path buffer.
    Tivor::Kpi::tagFree(kext_tag);
    kext_tag = nullptr;
    KLOG(3, "halvex: kext_stop: kernel extension is deinitialized successfully");
    return 0;
}
