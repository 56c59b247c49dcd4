#pragma once

// The custom cache's data folder under the temporary folder. A root process
// writes and deletes files there, so the folder is trusted only while it is
// a real directory of the effective user that no group or other may write,
// every file in it is opened without following a symbolic link, and the
// clean-up removes regular files only, through a descriptor of the folder
// itself so that a swapped path cannot redirect it.

#include <cstdint>
#include <ctime>
#include <set>
#include <string>

namespace RAVOSDK {

// Makes the folder 0700 when missing; true only when it is then a real
// directory of the effective user that no group or other may write.
bool EnsurePrivateFolder(const std::string& folder);

// Creates or replaces the file (0600 when new) with the bytes; false when it
// cannot be written, a symbolic link at the path included.
bool WritePrivateFile(const std::string& path, const void* bytes, size_t length);

// The current second as file modification stamps count it. time() reads the coarse clock,
// which can lag a stamp taken a moment ago across a second boundary; a file written just
// now would then look newer than a clean-up that follows it.
time_t FileClockNow();

// Removes every regular file of the folder whose name is not kept and whose
// modification time is not later than notAfter. beforeEach runs before each
// removal (a cancellation point may throw out of it). False when the folder
// is not private any more.
template <class BeforeEach>
bool RemoveFilesExcept(const std::string& folder, const std::set<std::string>& keep, time_t notAfter,
                       BeforeEach beforeEach);

namespace detail {
// The descriptor of the folder when it is still private, else -1.
int OpenPrivateFolder(const std::string& folder);
// Names of the folder's entries, without "." and "..".
std::set<std::string> ListNames(int folderFd);
bool RemoveIfOldRegularFile(int folderFd, const std::string& name, time_t notAfter);
void CloseFolder(int folderFd);
} // namespace detail

template <class BeforeEach>
bool RemoveFilesExcept(const std::string& folder, const std::set<std::string>& keep, time_t notAfter,
                       BeforeEach beforeEach)
{
    int fd = detail::OpenPrivateFolder(folder);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { detail::CloseFolder(fd); }
    } closer{fd};
    for (const std::string& name : detail::ListNames(fd)) {
        if (keep.count(name))
            continue;
        beforeEach();
        detail::RemoveIfOldRegularFile(fd, name, notAfter);
    }
    return true;
}

} // namespace RAVOSDK
