#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace Kext::Linux {

// Files allowed unchanged are kept out of a permission group by ignore marks on their inodes:
// their later opens are answered by the kernel itself and never reach the daemon. A mark goes
// with the first modification (the kernel clears it on a write), and the daemon drops it on a
// close after writing and on an attribute change. Every mark pins its inode, so they are capped,
// oldest dropped first; all go when something that could change a verdict changes.
//
// A write through a shared mapping raises no event, and the open of the writer is one the mark
// holds back: a file is marked only while nobody holds it open for writing, and held by a read
// lease, which the kernel breaks, before a writer's open or a truncation goes on, with a signal
// that drops the mark. Where no lease can be had, only a file root alone may write is marked.
class IgnoreMarks {
public:
    // reopen: an O_PATH descriptor for a file handle of a marked file system, or -1.
    // writerOpened: told, with a descriptor of the file, that a writer opens a marked file, or
    // with -1 that some writers' opens may have been missed; before the writer's open goes on.
    explicit IgnoreMarks(std::size_t cap = 100000, std::function<int(const void* handle)> reopen = {},
                         std::function<void(int fd)> writerOpened = {});
    ~IgnoreMarks();
    IgnoreMarks(const IgnoreMarks&) = delete;
    IgnoreMarks& operator=(const IgnoreMarks&) = delete;

    // From here on opens of group are what the marks hold back; -1 ends that.
    void attach(int group, uint64_t events);
    // Marks the file of fd (opened by the group's event) when it still is as analysed: the same
    // inode, size, modification and change time, and nobody holds it open for writing. Only a
    // file on a local file system is marked.
    bool keep(int fd, const struct stat& analysed);
    // The file of fd (any descriptor, O_PATH too) is asked about again.
    void drop(int fd);
    // Every mark goes.
    void flush();
    std::size_t size();
    // How many marks are held by a lease.
    std::size_t leased();
    // Leases may be held on the file system of this device from here on. A lease holds a file
    // open, and an open file keeps its file system from being unmounted: only file systems that
    // are not expected to go while the daemon runs are given leases (none, until told).
    void leaseOn(dev_t device);
    // The signal by which the break of a lease of this process is told: a lease taken for a
    // moment elsewhere (Tivor::Proc::writersOf) is told by it too, and then changes nothing.
    static int breakSignal();

private:
    using Key = std::pair<dev_t, ino_t>;
    struct Entry {
        std::string handle;
        uint64_t serial = 0;
        // The descriptor that holds the read lease; -1 for a mark without one.
        int lease = -1;
    };
    // A descriptor of the file of fd of its own, holding a read lease whose break is signalled:
    // -1 when the file is open for writing or no lease can be had (writer then tells which).
    int takeLease(int fd, bool& writer);
    void releaseLease(int lease);
    // Caller holds _mutex: every lease goes, and the record of every mark.
    void releaseAll();
    // Caller holds _mutex: the entry's mark and lease go.
    void forget(std::map<std::pair<dev_t, ino_t>, Entry>::iterator found, int fd);
    void watchBreaks();
    void evictOldest();
    // The order without the places of marks dropped since: it stays within twice the cap.
    void compact();
    bool mark(unsigned flags, int dirfd, const char* path);

    std::mutex _mutex;
    int _group = -1;
    uint64_t _events = 0;
    std::size_t _cap;
    std::function<int(const void*)> _reopen;
    // FAN_MARK_IGNORE, or the older FAN_MARK_IGNORED_MASK where the kernel refused that.
    unsigned _ignoreFlag;
    uint64_t _serial = 0;
    // Oldest first, each place with the serial of the mark it was made for: a mark dropped and
    // made again is not the oldest any more.
    std::deque<std::pair<Key, uint64_t>> _order;
    std::map<Key, Entry> _marked;
    std::function<void(int)> _writerOpened;
    // Lease descriptors to their files, and how many may be held (descriptors stay for others).
    std::map<int, Key> _leases;
    std::set<dev_t> _leaseDevices;
    std::size_t _leaseCap = 0;
    // Where the signal of a broken lease writes the descriptor, for the thread that drops the
    // mark; made with the first lease.
    int _breaks[2] = {-1, -1};
    std::thread _breakWatcher;
};

} // namespace Kext::Linux
