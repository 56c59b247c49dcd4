#pragma once

// The custom category cache that reads list files. Two sources fill it: the
// system-wide lists named by an index the centre publishes, fetched into the
// data folder and rebuilt or patched when they change; and the local lists
// named by a local index (a path, a file URI or an HTTP URL each). Every
// rebuild fills a map out of service and then installs it whole.
//
// The data folder under the temporary folder holds the downloads, the saved
// index and the debug dump; it is used only when it is a private directory of
// this user, since a planted link there would point this process's writes
// and its clean-up elsewhere. The index names the local files, so a name that
// could leave the folder or overwrite the cache's own files is refused.

#include "CategoryValidator.h"
#include "CustomDataFolder.h"
#include "OrderdFileList.h"
#include "RozIzuCustomCache.h"
#include "StaticRecurrentDownloader.h"
#include "drx/FileAccess.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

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

class CRozIzuCustomManagedCache : public PostDownloadProcessor, public CRozIzuCustomCache {
public:
    using OrderdFileList = COrderdFileList;
    // The delta files of one index by sequence number.
    using DeltaUrls = std::map<int32_t, std::string>;

    static const char* const GENERAL_CC_CACHE_IDX_NAME;
    static const char* const INDEX_FILE_NAME;
    // Sequence numbers above this are refused: the number comes from the network.
    static constexpr int32_t MAX_SEQUENCE_NUMBER = 1000000;

    // maxEntries URLs besides the reserved entries.
    CRozIzuCustomManagedCache(uint32_t maxEntries, TldSource tldSource);
    ~CRozIzuCustomManagedCache() override;

    void SetCategoryValidator(ICategoryValidator* validator) { m_validator = validator; }
    void Init(const CSettings& settings) override;
    void Start() override;
    void Stop() override;
    bool ValidateCategory(uint16_t id, bool local) override;
    // The downloaded index, on the downloader's thread.
    bool ProcessContent(drx::CFile& index, bool persistent) override;
    using PostDownloadProcessor::ProcessContent;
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
    bool IsSystemWideEnabled() const { return m_bSystemWideEnabled; }
    bool IsLoaded() const { return m_bLoaded; }

    // The index grammar. Every line that is not a URL is relative.
    static bool IsUrl(const std::string& line);
    // 0 for a snapshot file, the sequence number for a delta file, negative
    // for a wrong format.
    static int32_t ValidateFilenameFormat(const std::string& name);
    // Whether the index may name this local file in the data folder.
    bool IsSafeLocalName(const std::string& name) const;
    bool GetUrlistFileUrlAndName(const std::string& line, std::string& url, std::string& name) const;
    std::string GetUrlWithoutFileFromUrl(const std::string& url) const;
    std::string GetFileNameFromUrl(const std::string& url) const;

private:
    friend class ManagedCachePeer;

    enum class Fetch { Changed, Unchanged, Missing };

    // One line without its line feed and a carriage return before it; the
    // last line counts without a line feed too. False at the end.
    static bool ReadTextLine(FILE* stream, std::string& line);
    // The next index line that names a file: comments and blank lines skipped.
    static bool ReadIndexLine(FILE* stream, std::string& line);

    void Publish(const CRefCount<CustomMap>& map);
    bool IsSnapshotMode() const;
    void LoadCache(bool full);
    bool LoadGeneralCache(CustomMap& map);
    bool UpdateCache(CustomMap& map);
    // Applies the list files in order; those that cannot be read are returned.
    std::vector<std::string> ApplyListFiles(CustomMap& map, const std::vector<std::string>& paths, const char* who);
    void CleanCache();
    bool SaveIndexFileLocaly(const std::string& path);
    bool LoadLocalySavedIndexFile(const std::string& path);

    // The index side: resolving lines, the two processings, one download.
    bool DownloadFile(const std::string& url, std::string& modifiedSince, const std::string& localPath);
    Fetch FetchListFile(const std::string& url, const std::string& name);
    bool ProcessContentSnapshotMode(drx::CFile& index, bool unused);
    bool ProcessIndexFileLineSnapshotMode(const std::string& line);
    bool ProcessContentDeltaMode(drx::CFile& index, bool& snapshotChanged, bool unused);
    bool ProcessIndexFileLineDeltaMode(const std::string& line, std::vector<std::string>& snapshotUrls,
                                       DeltaUrls& deltaUrls);
    bool DownloadFilesDeltaMode(const std::vector<std::string>& snapshotUrls, const DeltaUrls& deltaUrls,
                                bool& snapshotChanged);

    ICategoryValidator* m_validator = nullptr;
    std::string m_sLocalIndexUri;
    std::string m_sBaseUrl;
    bool m_bSystemWideEnabled = false;
    bool m_bLocalEnabled = false;
    std::string m_sUrlFilesMode = "SNAPSHOT";
    ProxyInfo m_proxy;
    CRefCount<CStaticRecurrentDownloader> m_downloader;
    CRefCount<OrderdFileList> m_currentFiles;
    CRefCount<OrderdFileList> m_newFiles;
    std::vector<std::string> m_changedFiles;
    int64_t m_nLocalLastModified = 0;
    int64_t m_nFullRefreshIntervalMins = 1440;
    std::chrono::steady_clock::time_point m_fullRefreshTime = std::chrono::steady_clock::now();
    bool m_bDataFolderUsable = false;
    bool m_bLoaded = false;
};

} // namespace RAVOSDK
