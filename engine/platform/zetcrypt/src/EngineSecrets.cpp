/*
 * Reads one named text from the JSON secrets file under the data folder. readSecret has
 * readPrivateFile check and load the file, then parses it and looks the name up. Failures end as a
 * status, and the caller's value is written only when the entry is found.
 */
#include "EngineSecrets.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zetcrypt {

namespace {

// The secrets file is small; anything larger is not ours.
constexpr std::size_t kMaxFileSize = 1 << 20;

bool readPrivateFile(const std::string& path, std::string& text)
{
    // O_NOFOLLOW refuses a symbolic link as the last path component. The checks below use the open
    // descriptor, so they apply to the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool sound = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 && static_cast<std::size_t>(st.st_size) <= kMaxFileSize;
    if (!sound) {
        ::close(fd);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        // Counted again while reading, because the file can grow after fstat.
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace

std::string secretsPath()
{
    const char* env = std::getenv("APP_DATAPATH");
    std::string folder = (env == nullptr || *env == '\0' || std::strlen(env) > 4096) ? "./" : env;
    if (folder.back() != '/')
        folder += '/';
    return folder + "etc/hx_secrets.json";
}

SecretStatus readSecret(const std::string& path, const std::string& name, std::string& value)
{
    std::string text;
    if (!readPrivateFile(path, text))
        return SecretStatus::FileUnusable;
    // With exceptions turned off by the last argument, bad JSON gives a discarded value.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return SecretStatus::NotAnObject;
    // One value that is not a text refuses the whole file, even when the entry asked for is sound.
    for (const auto& item : parsed.items()) {
        if (!item.value().is_string())
            return SecretStatus::NotAnObject;
    }
    const auto found = parsed.find(name);
    if (found == parsed.end())
        return SecretStatus::Missing;
    value = found->get<std::string>();
    return SecretStatus::Found;
}

} // namespace zetcrypt
