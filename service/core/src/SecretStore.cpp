#include "Tivor/Base/SecretStore.h"

#include "Tivor/Base/AppDataPath.h"

#include <Poco/JSON/Parser.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <typeinfo>

namespace Tivor {

POCO_IMPLEMENT_EXCEPTION(SecretError, Poco::RuntimeException, "Secret error")

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason)
{
    throw SecretError("Cannot read secrets file " + path + ": " + reason);
}

std::string readPrivateFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        refuse(path, std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        refuse(path, std::strerror(error));
    }
    std::string reason;
    if (!S_ISREG(st.st_mode))
        reason = "not a regular file";
    else if (st.st_uid != ::geteuid())
        reason = "owned by another user";
    else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        reason = "readable or writable by group or others";
    if (!reason.empty()) {
        ::close(fd);
        refuse(path, reason);
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            refuse(path, std::strerror(error));
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

} // namespace

SecretStore& SecretStore::instance()
{
    static SecretStore store;
    return store;
}

SecretStore::SecretStore() = default;

SecretStore::SecretStore(std::string path) : _path(std::move(path)) {}

std::string SecretStore::defaultPath()
{
    return AppDataPath::GetAppDataPath().toString() + RelativePath;
}

void SecretStore::setPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_loaded)
        _path = path;
}

std::string SecretStore::path() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _path.empty() ? defaultPath() : _path;
}

void SecretStore::load()
{
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
}

void SecretStore::loadLocked()
{
    if (_loaded)
        return;
    if (_path.empty())
        _path = defaultPath();
    const std::string text = readPrivateFile(_path);

    Poco::Dynamic::Var parsed;
    try {
        Poco::JSON::Parser parser;
        parsed = parser.parse(text);
    } catch (const Poco::Exception&) {
        // The parser's message may quote the file's text, so it is not passed on.
        refuse(_path, "not a JSON object");
    }
    if (parsed.type() != typeid(Poco::JSON::Object::Ptr))
        refuse(_path, "not a JSON object");
    const auto object = parsed.extract<Poco::JSON::Object::Ptr>();
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : *object) {
        if (!value.isString())
            refuse(_path, "entry " + name + " is not a text");
        values.emplace(name, value.toString());
    }
    _values = std::move(values);
    _loaded = true;
}

std::optional<std::string> SecretStore::find(const std::string& name)
{
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
    const auto it = _values.find(name);
    if (it == _values.end())
        return std::nullopt;
    return it->second;
}

std::string SecretStore::get(const std::string& name)
{
    auto value = find(name);
    if (!value)
        throw SecretError("Secret " + name + " missing from " + path());
    return *value;
}

} // namespace Tivor
