#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Kext::Linux {

// Files allowed unchanged are kept out of a permission group by ignore marks on their inodes:
// their later opens are answered by the kernel itself and never reach the daemon. A mark goes
// with the first modification (the kernel clears it on a write), and the daemon drops it on a
// close after writing and on an attribute change. Every mark pins its inode, so they are capped,
// oldest dropped first; all go when something that could change a verdict changes.
class IgnoreMarks {
public:
    // reopen: an O_PATH descriptor for a file handle of a marked file system, or -1.
    explicit IgnoreMarks(std::size_t cap = 100000, std::function<int(const void* handle)> reopen = {});

    // From here on opens of group are what the marks hold back; -1 ends that.
    void attach(int group, uint64_t events);
    // Marks the file of fd (opened by the group's event) when it still is as analysed: the same
    // inode, size, modification and change time. Only a file that root alone may write, on a
    // local file system, is marked.
    bool keep(int fd, const struct stat& analysed);
    // The file of fd (any descriptor, O_PATH too) is asked about again.
    void drop(int fd);
    // Every mark goes.
    void flush();
    std::size_t size();

private:
    using Key = std::pair<dev_t, ino_t>;
    struct Entry {
        std::string handle;
        uint64_t serial = 0;
    };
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
};

} // namespace Kext::Linux
