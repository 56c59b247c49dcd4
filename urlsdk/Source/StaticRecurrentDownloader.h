#pragma once

// A file the centre publishes on static web servers (the replacement kit,
// the effective-TLD list): fetched from a list of mirrors with
// If-Modified-Since, kept as a persistent local copy that serves when no
// mirror answers, and handed to a processor whenever it is new. In sleep
// mode a pass downloads only when the library classified something since.

#include "Settings.h"
#include "drx/File.h"
#include "drx/RefCount.h"
#include "drx/Sync.h"
#include "drx/Thread.h"
#include "drx/http/StaticDownloader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace RAVOSDK {

class PostDownloadProcessor : public virtual CRefCountNumber {
public:
    // Reads the whole file and hands its bytes to the buffer form.
    virtual bool ProcessContent(drx::CFile& file, bool persistent);
    virtual bool ProcessContent(const unsigned char* bytes, uint32_t length);
    virtual bool ProcessNotDownloaded(int status);
};

class CStaticRecurrentDownloader : public drx::http::DRXStaticDownloader {
public:
    CStaticRecurrentDownloader(const CSettings& settings, PostDownloadProcessor* processor,
                               const std::string& urlList, const std::string& persistentFile,
                               const std::string& extension, const std::string& urlSuffix, bool downloadInThread,
                               bool traceConnect, bool compressed, bool scrambled,
                               drx::http::DRXHttpClient::NaviGateMethodType method);
    ~CStaticRecurrentDownloader() override;

    // One pass: true when content was processed now or before, or the
    // persistent copy could be read.
    bool DownloadNow(int32_t* status = nullptr);
    void StartThread();

    // Each item of the comma list (a backslash escapes a comma) gives one
    // URL with the suffix appended; an item holding "%d" gives five, the
    // literal "%d" replaced by 0 to 4. Items are never used as a format.
    static std::vector<std::string> ParseUrls(const std::string& list, const std::string& suffix);

    // Every classification marks all downloaders as having work since
    // their last pass; sleep mode skips a pass without such a mark.
    static void MarkClassifiedSince();

    void SetCompressed(bool compressed) { m_bCompressed = compressed; }
    // The next pass asks for the whole file again (no If-Modified-Since).
    void ForgetLastModified() { m_sLastModified.clear(); }
    // Asked before each pass writes anything: a pass whose folder is refused
    // downloads nothing and keeps no copy.
    void SetFolderCheck(std::function<bool()> check) { m_folderCheck = std::move(check); }
    void SetPeriod(uint64_t seconds) { m_nPeriodSeconds = seconds; }
    bool IsInitialized() const { return m_bInitialized; }
    const std::vector<std::string>& GetUrls() const { return m_urls; }

private:
    static unsigned int ExecutionThread(void* self);
    bool UseDownloadedProcessData(drx::http::DRXStaticContent& content, int32_t code, int32_t* status);
    bool SavePersistentInfoToFiles(drx::http::DRXStaticContent& content);
    void SaveToFile(drx::http::DRXStaticContent& content, const std::string& path);
    bool LoadContentFromPersistent();
    bool ProcessPersistentCopy();

    CRefCount<drx::DRXThread> m_thread;
    PostDownloadProcessor* m_pProcessor;
    bool m_bInitialized = false;
    bool m_bPersistentEnabled = true;
    std::vector<std::string> m_urls;
    std::string m_sLastModified;
    uint32_t m_nBufferLimit = 2048;
    std::string m_sPrefix = "vxengine";
    std::string m_sExtension;
    std::string m_sPersistentFile;
    std::string m_sTempDir;
    bool m_bCompressed;
    bool m_bDownloadInThread;
    bool m_bScrambled;
    std::string m_sPersistentDir;
    bool m_bSleepMode;
    uint64_t m_nPeriodSeconds = 300;
    drx::DRXCriticalSection m_lock;
    DRXEvent m_stop{false, true};
    std::function<bool()> m_folderCheck;
};

} // namespace RAVOSDK
