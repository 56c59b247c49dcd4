/*
 * Replaces a file in one step and clears away what interrupted replacements left. A write goes to
 * a randomly named temporary beside the target, is synced, and is then renamed over it, so a
 * reader sees either the old content or the new. Errors up to the rename remove the temporary and
 * throw. The cleanup finds leftovers by the same name pattern, so the two functions must agree on
 * it.
 */
#include "Tivor/Base/AtomicFile.h"
#include "Tivor/Base/WriteWhole.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

namespace {

// The error number comes in as an argument because the calls made while cleaning up can change
// errno. The exception's message starts with the target path, followed by the step and the
// system's text.
[[noreturn]] void fail(const std::string& path, const char* step, int error)
{
    throw Poco::FileException(path, std::string(step) + ": " + std::strerror(error));
}

// "file" gives ".", "/file" gives "/" and "/a/file" gives "/a", so the result can always be opened
// as a folder name.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<name>." and the six characters mkstemp puts in place of "XXXXXX".
bool isTemporaryOf(const std::string& entry, const std::string& name)
{
    constexpr size_t RandomPart = 6;
    // For "hx_service.conf", 15 characters long, a match has 22: the name, a dot and six more. The
    // length is tested first, which keeps the index of the dot in range.
    if (entry.size() != name.size() + 1 + RandomPart || entry.compare(0, name.size(), name) != 0 ||
        entry[name.size()] != '.')
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(name.size() + 1), entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool writeAll(int fd, const std::string& bytes)
{
    return writeWhole(fd, bytes.data(), bytes.size());
}

} // namespace

void writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode)
{
    // In the target's own folder, since rename can't move a file across file systems. mkostemp
    // overwrites the X's in this string, which later names the file to rename or remove.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail(path, "create temporary file", errno);

    const char* step = nullptr;
    // mkostemp creates the file with mode 0600; fchmod then sets the wanted mode without the umask
    // taking bits away.
    if (::fchmod(fd, mode) != 0)
        step = "set mode";
    else if (!writeAll(fd, bytes))
        step = "write";
    else if (::fsync(fd) != 0)
        step = "sync";
    if (step != nullptr) {
        // Saved before close and unlink, either of which may overwrite errno.
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(path, step, error);
    }
    // Some file systems report a failed write only on close, so the old file is left in place
    // until this has succeeded.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(path, "close", error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(path, "rename", error);
    }
    // The rename reaches the disk only with the folder's own entry.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Returns the bare names of the files it removed, and an empty list if the folder can't be opened.
// The temporary of a save still under way matches as well, so no save of the same path may be
// running. A sibling whose suffix happens to be six letters or digits must be named in keep.
std::vector<std::string> removeLeftoverTemporaries(const std::string& path, const std::vector<std::string>& keep)
{
    std::vector<std::string> removed;
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return removed;
    // From here the listing owns the descriptor: closedir closes it, and the loop may use it until
    // then.
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return removed;
    }
    const std::string name = nameOf(path);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string candidate = entry->d_name;
        if (!isTemporaryOf(candidate, name) || std::find(keep.begin(), keep.end(), candidate) != keep.end())
            continue;
        // Only what mkstemp makes: a symbolic link or a folder of that name is somebody else's.
        struct stat st {};
        if (::fstatat(folder, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(folder, candidate.c_str(), 0) == 0)
            removed.push_back(candidate);
    }
    ::closedir(listing);
    return removed;
}

} // namespace Tivor
