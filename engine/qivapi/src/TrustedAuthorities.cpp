/*
 * Joins the system's PEM bundle and the installation's own CA files into one text. The folder is
 * checked first, then its names are listed and sorted and each file is read; the system bundle is
 * read only once one of them gave text. A failed read yields an empty string rather than an error,
 * so an unreadable CA file is passed over and the others still count.
 */
#include "TrustedAuthorities.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A CA file is a few kilobytes; the system bundle a few hundred.
constexpr off_t kMaxAuthorityFile = 16L * 1024 * 1024;

// lstat does not follow a link, so a link to a fitting folder is refused too. With root as owner,
// mode 0755 passes and 0775 does not.
bool isSafeFolder(const std::string& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The whole regular file, not through a link; empty when it cannot be read.
std::string readFile(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat below then
    // turns it away as not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxAuthorityFile) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    return text;
}

std::vector<std::string> pemNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pem") == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string trustedAuthorities(const std::string& caFolder, const std::string& systemBundle)
{
    if (!isSafeFolder(caFolder))
        return {};
    std::string added;
    for (const std::string& name : pemNames(caFolder)) {
        const std::string text = readFile(caFolder + "/" + name);
        if (text.empty())
            continue;
        added += text;
        // Keeps the next file's BEGIN line from running on from this one's END line.
        if (added.back() != '\n')
            added += '\n';
    }
    if (added.empty())
        return {};
    std::string bundle = readFile(systemBundle);
    if (!bundle.empty() && bundle.back() != '\n')
        bundle += '\n';
    return bundle + added;
}
