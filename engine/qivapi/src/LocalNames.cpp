// The detection names of the signature sets in force. The kit sets among the signature files
// of an instance's options folder ("0x<magic>.SIG": a body, then the optimized files' footer)
// name their identifiers in a table after their entries, read by the kit's own set reader. The
// names are read again only when a file of the folder changed, so that a name request made for
// every refresh of a report list costs a listing and a stat per file, not the sets' bytes.
#include "LocalNames.h"

#include "zetcoord.h"

extern "C" {
#include "sigset.h"
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileIdentity {
    std::string name;
    dev_t device;
    ino_t inode;
    off_t size;
    std::int64_t modified;
    std::int64_t changed;

    bool operator==(const FileIdentity&) const = default;
};

struct Snapshot {
    std::string folder;
    std::vector<FileIdentity> files;
    std::shared_ptr<const LocalNames::Table> names;
};

std::mutex& snapshotLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Built on first use and never destroyed, like the library's other shared state.
Snapshot& snapshot()
{
    static auto* held = new Snapshot;
    return *held;
}

// Backups ("0x10000001_<version>.SIG") and the packager's temporary files are not in force.
bool isSetFileName(const char* name)
{
    if (std::strlen(name) != 14 || name[0] != '0' || name[1] != 'x' || std::strcmp(name + 10, ".SIG") != 0)
        return false;
    return std::all_of(name + 2, name + 10, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::int64_t nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The set files of the folder in name order, so that the first of two sets naming one
// identifier is always the same.
bool listSetFiles(const std::string& folder, std::vector<FileIdentity>& files)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isSetFileName(entry->d_name))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back({entry->d_name, st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim),
                         nanoseconds(st.st_ctim)});
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end(), [](const FileIdentity& a, const FileIdentity& b) { return a.name < b.name; });
    return true;
}

// The names of one file's body when it is a well-formed kit set; nothing otherwise, since the
// coordinator refuses such a set and no detection comes from it.
void readNames(const std::string& path, LocalNames::Table& names)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= static_cast<off_t>(OPTIMIZED_FOOTER_SIZE)
        || st.st_size > static_cast<off_t>(UINT32_MAX)) {
        ::close(fd);
        return;
    }
    const auto length = static_cast<std::size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return;
    const auto* bytes = static_cast<const u8*>(mapped);
    const u32 body = static_cast<u32>(length - OPTIMIZED_FOOTER_SIZE);
    OPTIMIZED_FOOTER footer;
    std::memcpy(&footer, bytes + body, sizeof footer);
    u32 count = 0;
    u32 patternBytes = 0;
    if (footer.mark == OPTIMIZED_FOOTER_MARK && sigset_measure(bytes, body, &count, &patternBytes) == KIT_OK) {
        SIGSET_NAME name {};
        for (int more = sigset_first_name(bytes, body, &name); more != 0; more = sigset_next_name(bytes, &name))
            names.emplace(name.identifier, std::string(reinterpret_cast<const char*>(name.text), name.length));
    }
    ::munmap(mapped, length);
}

std::shared_ptr<const LocalNames::Table> namesOf(const std::string& folder)
{
    std::vector<FileIdentity> files;
    if (!listSetFiles(folder, files))
        return nullptr;
    {
        std::lock_guard lock(snapshotLock());
        const Snapshot& held = snapshot();
        if (held.names != nullptr && held.folder == folder && held.files == files)
            return held.names;
    }
    auto names = std::make_shared<LocalNames::Table>();
    for (const FileIdentity& file : files)
        readNames(folder + file.name, *names);
    std::lock_guard lock(snapshotLock());
    snapshot() = Snapshot{folder, std::move(files), names};
    return names;
}

} // namespace

LocalNames::LocalNames(const char* instanceFolder)
{
    if (instanceFolder != nullptr)
        m_names = namesOf(std::string(instanceFolder) + "opts/");
}

bool LocalNames::name(std::uint32_t id, char* name, std::uint32_t size) const
{
    if (m_names == nullptr)
        return false;
    const auto it = m_names->find(id);
    if (it == m_names->end())
        return false;
    std::snprintf(name, size, "%s", it->second.c_str());
    return true;
}
