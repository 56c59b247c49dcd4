#pragma once

// The vnode, context and listener-scope types that the kernel side is written against, and
// the provider that drives them: the Linux front end in the daemon, or a fake in unit tests.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>

namespace Tivor::Kpi {

struct VnodeAttributes {
    bool hasModifyTime = false;
    bool hasFileId = false;
    bool hasFsId = false;
    bool hasSize = false;
    timespec modifyTime{};
    uint64_t fileId = 0;
    uint32_t fsId = 0;
    uint64_t size = 0;
    bool hasChangeTime = false;
    timespec changeTime{};
};

class Vnode {
public:
    virtual ~Vnode() = default;
    virtual bool isRegular() = 0;
    virtual bool isSystem() { return false; }
    // 0, or an errno.
    virtual int attributes(VnodeAttributes& out) = 0;
    // The full path into buffer, NUL-terminated: 0, or an errno (ENOSPC when it does not fit).
    virtual int path(char* buffer, std::size_t size) = 0;
    virtual const char* name() = 0;
    // A read-only descriptor of the opened file itself, owned by the vnode; -1 when there is none.
    virtual int descriptor() { return -1; }
    // The file was allowed as it stood when its attributes were read: until it changes, its
    // opens need not be asked about. A provider that cannot hold that back ignores it.
    virtual void keepOutWhileUnchanged() {}
    // Whether a process may hold the file open for writing or mapped shared-writable: its bytes
    // can then change with no time or size moving. True also when that cannot be told.
    virtual bool mayBeWritten() { return false; }
    // Lets the held operation go on with result at once, before the listener returns; the
    // listener then returns that same result. False when the provider cannot.
    virtual bool answerNow(int /*result*/) { return false; }
};

// Who does the operation.
class Context {
public:
    virtual ~Context() = default;
    virtual uint32_t uid() = 0;
    virtual int32_t pid() = 0;
    virtual int32_t ppid() = 0;
    virtual int32_t pgid() = 0;
};

inline constexpr uint32_t VnodeReadData = 0x2;
inline constexpr uint32_t VnodeWriteData = 0x4;
inline constexpr uint32_t VnodeExecute = 0x8;
inline constexpr uint32_t VnodeDelete = 0x10;
inline constexpr uint32_t VnodeDeleteChild = 0x40;
inline constexpr uint32_t VnodeWriteAttributes = 0x100;
inline constexpr uint32_t VnodeWriteExtAttributes = 0x400;
inline constexpr uint32_t VnodeAccess = 0x80000000u;
// With an open's action: answer only what is known without asking anyone or reading the opener
// (a verdict already cached), else ResultAskLater; the open then comes again without this bit.
// The caller of a listener that must not wait (a reader of held opens) asks this way first.
inline constexpr uint32_t VnodeKnownOnly = 0x40000000u;
inline constexpr uint32_t FileopClose = 2;
inline constexpr uint32_t FileopRename = 3;
inline constexpr uint32_t FileopExec = 6;
inline constexpr uint32_t FileopCloseModified = 2;
inline constexpr int ResultDeny = 2;
inline constexpr int ResultDefer = 3;
inline constexpr int ResultAskLater = -1;

using VnodeListener = std::function<int(Context& context, uint32_t action, Vnode& vnode)>;
// exec and close: vnode and path; rename: no vnode, old path and new path. flags: the close's.
using FileopListener = std::function<int(Context& context, uint32_t action, Vnode* vnode, const char* first,
                                         const char* second, uint32_t flags)>;

class Provider {
public:
    virtual ~Provider() = default;
    // 0, or the errno that stopped the scope from being set up.
    virtual int listenVnode(VnodeListener listener) = 0;
    virtual void unlistenVnode() = 0;
    virtual int listenFileop(FileopListener listener) = 0;
    virtual void unlistenFileop() = 0;
    // Something that could change a verdict changed: every file kept out is asked about again.
    virtual void forgetAllowed() {}
};

void setProvider(Provider* provider);
Provider* provider();

} // namespace Tivor::Kpi
