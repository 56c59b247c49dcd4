#pragma once
// The verdict cache in its stored form: one QIVCacheResult message, with its saving to and
// loading from the enciphered file.

#include "Tivor/QIVCache/QIVCacheTypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Tivor::Proto {
class QIVCacheResult;
}

namespace Tivor {

class SecretStore;

namespace Configuration {
class IConfigurationManager;
}

// One mounted file system as the cache file describes it.
struct MountedVolume {
    VolumeID_t id = 0;    // st_dev of the files on it
    std::string source;
    std::string type;
    std::string path;
};

// The mounted file systems now, in mountinfo order (it stands in for the system's listing).
std::vector<MountedVolume> listMountedVolumes();

class PersistentObject {
public:
    using PItem_t = std::string;

    PersistentObject(Configuration::IConfigurationManager& configuration, SecretStore& secrets);
    virtual ~PersistentObject();
    PersistentObject(const PersistentObject&) = delete;
    PersistentObject& operator=(const PersistentObject&) = delete;

    void AddItem(const std::string& path, const metadata& record, VolumeID_t volume);
    // Describes the mounted file system of that device; false when none is mounted.
    bool AddVolumeInfo(VolumeID_t volume);
    // The low 32 bits of "engine.cache.global.sequence".
    void SetSequenceNumber();
    std::size_t ItemsCount() const;

    // Replaces the file whole (temporary file, fsync, rename, mode 0600); the old file stays
    // when any step fails.
    bool Save(const std::string& path);
    bool Load(const std::string& path);

    // Null when the message could not be made.
    Proto::QIVCacheResult* message() { return _message.get(); }
    const Proto::QIVCacheResult* message() const { return _message.get(); }

private:
    Configuration::IConfigurationManager& _configuration;
    SecretStore& _secrets;
    std::unique_ptr<Proto::QIVCacheResult> _message;
};

} // namespace Tivor
