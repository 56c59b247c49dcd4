#pragma once

// The custom category cache that reads list files: the local lists named by
// a local index (a path, a file URI or an HTTP URL each), loaded into a map
// out of service and then installed whole. The data folder under the
// temporary folder holds downloads and the debug dump; it is used only when
// it is a private directory of this user, since a planted link there would
// point this process's writes elsewhere.

#include "CategoryValidator.h"
#include "RozIzuCustomCache.h"
#include "drx/FileAccess.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

struct ProxyInfo {
    bool access = false;
    int32_t authType = 4;
    std::string address;
    uint32_t port = 0;
    std::string userName;
    std::string password;
    std::string userDomain;

    ProxyInfo() = default;
    explicit ProxyInfo(const CSettings& settings) { Set(settings); }
    void Set(const CSettings& settings);
};

class CRozIzuCustomManagedCache : public CRozIzuCustomCache {
public:
    // maxEntries URLs besides the reserved entries.
    CRozIzuCustomManagedCache(uint32_t maxEntries, TldSource tldSource);

    void SetCategoryValidator(ICategoryValidator* validator) { m_validator = validator; }
    void Init(const CSettings& settings) override;
    bool ValidateCategory(uint16_t id, bool local) override;
    // The dump goes to the data folder only when that folder is private.
    void PrintCache(const std::string& fileName) override;
    using CRozIzuCustomCache::PrintCache;

    // Loads the local lists into a new map; with apply only when they changed,
    // and then puts it in service. Without apply the load only checks them.
    bool LoadLocalCache(const char* indexUri, bool apply, std::string& error);
    bool LoadLocalCache(CustomMap& map, const char* indexUri, int64_t* lastModified, std::string& error);
    bool IsLocalCCChanged(int64_t& lastModified);

    static CRefCount<drx::IFileAccess> CreateFileAccess(const std::string& uri, const ProxyInfo& proxy,
                                                        const std::string& folder, std::string& error);
    CRefCount<drx::IFileAccess> CreateFileAccess(const std::string& uri, std::string& error) const
    {
        return CreateFileAccess(uri, m_proxy, m_sDataFolder, error);
    }
    bool IsDataFolderUsable() const { return m_bDataFolderUsable; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    void Publish(const CRefCount<CustomMap>& map);

    ICategoryValidator* m_validator = nullptr;
    std::string m_sLocalIndexUri;
    bool m_bLocalEnabled = false;
    ProxyInfo m_proxy;
    int64_t m_nLocalLastModified = 0;
    bool m_bDataFolderUsable = false;
    bool m_bLoaded = false;
};

// Makes the folder 0700 when missing; true only when it is then a real
// directory of the effective user that no group or other may write.
bool EnsurePrivateFolder(const std::string& folder);

} // namespace RAVOSDK
