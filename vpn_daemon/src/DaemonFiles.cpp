/*
 * Reads the provider address from the daemon's settings file and deletes the stored VPN profile,
 * both below a data folder the caller names. The two public functions are independent, keep no
 * state, and share one helper that joins paths. A settings file that fails a check gives the same
 * empty result as a missing one, while a failed removal is printed and returned as 1.
 */
#include "Tivor/Tunneld/DaemonFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::Tunneld {

namespace {

// Adds a slash unless the folder is empty or already ends in one, so "/data" and "/data/" both
// give "/data/etc/tunneld.conf".
std::string inData(const std::string& dataFolder, const std::string& relative)
{
    return dataFolder.empty() || dataFolder.back() == '/' ? dataFolder + relative : dataFolder + "/" + relative;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string readProviderUrl(const std::string& dataFolder)
{
    const std::string path = inData(dataFolder, "etc/tunneld.conf");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info{};
    std::string text;
    // The checks run on the open descriptor, so they concern the very file that is read. A file
    // that fails one leaves text empty, and the caller gets an empty address.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_uid == 0 || info.st_uid == ::geteuid()) &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_size < 65536) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    std::string url;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        const auto equals = line.find('=');
        // The split is at the first equals sign, so a value may contain more of them. A later
        // provider_url line replaces an earlier one.
        if (equals != std::string::npos && trimmed(line.substr(0, equals)) == "provider_url")
            url = trimmed(line.substr(equals + 1));
    }
    return url;
}

int removeProfile(const std::string& dataFolder, const std::function<void(const std::string&)>& print)
{
    std::error_code error;
    // A folder that does not exist sets no error, so removing twice succeeds twice.
    std::filesystem::remove_all(inData(dataFolder, "vpn/profiles/Tivor Caprel"), error);
    if (error) {
        print("Failed to remove VPN settings from preferences due to " + std::to_string(error.value()) + ": " +
              error.message());
        return 1;
    }
    print("Removed VPN settings from preferences OK");
    return 0;
}

} // namespace Tivor::Tunneld
