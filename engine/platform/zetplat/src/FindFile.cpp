// Directory search with a wildcard in the last path component.
#include "zetplat.h"

#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>

namespace {

// One search in progress, handed to callers as an opaque handle. FindFirstFile allocates it and
// FindClose closes its stream and deletes it.
struct Search {
    DIR* dir;
    std::string folder;
    std::string pattern;
};

void fill(const Search& search, const char* entry, ZET_FIND_DATA* data)
{
    std::memset(data, 0, sizeof *data);
    // Copies one byte less than the field holds, so the zero left by memset ends a cut name.
    std::strncpy(data->cFileName, entry, sizeof data->cFileName - 1);
    struct stat st;
    const std::string full = search.folder + "/" + entry;
    // An entry whose stat fails, such as a dangling link, is still reported by name, with size and
    // attributes zero.
    if (stat(full.c_str(), &st) == 0) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        // A 5 GiB file gives high 1 and low 0x40000000.
        data->nFileSizeHigh = static_cast<uint32_t>(size >> 32);
        data->nFileSizeLow = static_cast<uint32_t>(size);
        data->dwFileAttributes = S_ISDIR(st.st_mode) ? 0x10u : 0x80u;
    }
}

bool next(Search& search, ZET_FIND_DATA* data)
{
    while (struct dirent* entry = readdir(search.dir)) {
        // With FNM_PERIOD a leading dot needs a dot in the pattern, so "*" skips ".", ".." and
        // hidden files.
        if (fnmatch(search.pattern.c_str(), entry->d_name, FNM_PERIOD) == 0) {
            fill(search, entry->d_name, data);
            return true;
        }
    }
    return false;
}

} // namespace

static_assert(offsetof(ZET_FIND_DATA, cFileName) == 44, "find record: file name at offset 44");

extern "C" {

void* FindFirstFile(const char* pattern, ZET_FIND_DATA* data)
{
    if (pattern == nullptr || data == nullptr)
        return nullptr;
    const std::string full(pattern);
    const size_t slash = full.rfind('/');
    auto* search = new Search {nullptr, ".", full};
    if (slash != std::string::npos) {
        // For "/x*" the slash is at 0 and the text before it is empty, which opendir could not
        // open.
        search->folder = slash == 0 ? std::string("/") : full.substr(0, slash);
        search->pattern = full.substr(slash + 1);
    }
    search->dir = opendir(search->folder.c_str());
    // No match ends like an unreadable folder: everything is released here and the caller gets no
    // handle.
    if (search->dir == nullptr || !next(*search, data)) {
        if (search->dir != nullptr)
            closedir(search->dir);
        delete search;
        return nullptr;
    }
    return search;
}

int FindNextFile(void* handle, ZET_FIND_DATA* data)
{
    if (handle == nullptr || data == nullptr)
        return 0;
    return next(*static_cast<Search*>(handle), data) ? 1 : 0;
}

int FindClose(void* handle)
{
    if (handle == nullptr)
        return 0;
    auto* search = static_cast<Search*>(handle);
    closedir(search->dir);
    delete search;
    return 1;
}

} // extern "C"
