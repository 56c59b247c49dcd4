#pragma once

#include <Poco/Exception.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Tivor {

// Thrown when the secrets file cannot be used or lacks an entry. The message names the
// file and the entry, never a value.
POCO_DECLARE_EXCEPTION(, SecretError, Poco::RuntimeException)

// Reads the provisioned secrets file (<data>/etc/hx_secrets.json): one flat JSON object of
// named texts, owned by the running user and closed to group and others. The file is read
// once, on first use; values are never logged.
class SecretStore {
public:
    static constexpr const char* RelativePath = "etc/hx_secrets.json";

    static SecretStore& instance();

    // A store over a given file, for tools that take --secrets and for tests.
    explicit SecretStore(std::string path);

    // Picks another file; takes effect only before the first read.
    void setPath(const std::string& path);
    std::string path() const;

    // Reads the file now if not done yet. Throws SecretError.
    void load();

    // The value of an entry. Throws SecretError when the file is unusable or the entry absent.
    std::string get(const std::string& name);
    // The value, or nothing when the entry is absent. Throws SecretError when the file is unusable.
    std::optional<std::string> find(const std::string& name);

    // "<data>/etc/hx_secrets.json" for the data folder the process resolves.
    static std::string defaultPath();

private:
    SecretStore();
    void loadLocked();

    mutable std::mutex _mutex;
    std::string _path;
    bool _loaded = false;
    std::map<std::string, std::string> _values;
};

} // namespace Tivor
