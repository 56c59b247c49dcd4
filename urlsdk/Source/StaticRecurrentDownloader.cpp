/*
 * Keeps a local copy of a published file up to date and hands its content to a processor. A pass
 * runs in DownloadNow, called directly or from the loop of ExecutionThread: new content goes to
 * the processor, is saved, and is then read back from disk and processed again. When nothing was
 * downloaded, the pass reports the status to the processor and, if no content was taken in before,
 * falls back on the saved copy. The marks for sleep mode live outside the objects, in a map with
 * its own lock, so one call can mark all downloaders.
 */
#include "StaticRecurrentDownloader.h"

#include "EffectiveTldService.h"
#include "drx/FileAccess.h"
#include "drx/Tokenizer.h"
#include "drx/Trace.h"
#include "drx/UrlParser.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

namespace RAVOSDK {

namespace {

// Which downloaders saw a classification since their last pass.
std::mutex g_wasClassifiedLock;
// Keyed by address: an entry is made in the constructor and erased in the destructor, so
// MarkClassifiedSince finds the downloaders that exist.
std::map<const CStaticRecurrentDownloader*, bool> g_mapWasClassifiedSince;

void SetClassifiedSince(const CStaticRecurrentDownloader* downloader, bool value)
{
    std::lock_guard<std::mutex> lock(g_wasClassifiedLock);
    g_mapWasClassifiedSince[downloader] = value;
}

bool WasClassifiedSince(const CStaticRecurrentDownloader* downloader)
{
    std::lock_guard<std::mutex> lock(g_wasClassifiedLock);
    // A downloader without an entry gets one here, holding false.
    return g_mapWasClassifiedSince[downloader];
}

void ForgetClassifiedSince(const CStaticRecurrentDownloader* downloader)
{
    std::lock_guard<std::mutex> lock(g_wasClassifiedLock);
    g_mapWasClassifiedSince.erase(downloader);
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again and the loop ends.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

bool PostDownloadProcessor::ProcessContent(drx::CFile& file, bool)
{
    std::string bytes = file.ReadAll();
    return ProcessContent(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

bool PostDownloadProcessor::ProcessContent(const unsigned char*, uint32_t)
{
    return true;
}

bool PostDownloadProcessor::ProcessNotDownloaded(int)
{
    return true;
}

// Copies what it needs from the settings but keeps the processor as a plain pointer, without a
// reference: the caller must keep the processor alive as long as the downloader. The processor may
// be null; content is then saved and not processed.
CStaticRecurrentDownloader::CStaticRecurrentDownloader(const CSettings& settings, PostDownloadProcessor* processor,
                                                       const std::string& urlList,
                                                       const std::string& persistentFile,
                                                       const std::string& extension, const std::string& urlSuffix,
                                                       bool downloadInThread, bool traceConnect, bool compressed,
                                                       bool scrambled,
                                                       drx::http::DRXHttpClient::NaviGateMethodType method)
    : drx::http::DRXStaticDownloader(traceConnect, method),
      m_pProcessor(processor),
      m_sExtension(extension),
      m_sPersistentFile(persistentFile),
      m_sTempDir(settings.m_sTempDir),
      m_bCompressed(compressed),
      m_bDownloadInThread(downloadInThread),
      m_bScrambled(scrambled),
      m_bSleepMode(settings.m_nSleepMode != 0 || settings.m_extSettings.m_bEnableSleepMode)
{
    if (settings.m_bProxyAccess) {
        m_proxy.address = settings.m_sProxyAddress;
        m_proxy.port = settings.m_nProxyPort;
        m_proxy.userName = settings.m_sProxyUserName;
        m_proxy.password = settings.m_sProxyPassword;
        m_proxy.domain = settings.m_sProxyUserDomain;
        m_authType = static_cast<drx::http::DRXHttpClient::HttpPxyAuthType>(settings.m_nProxyAuthType);
        m_bUseProxy = true;
    } else {
        m_resolver = drx::g_DRX_gethostbyname;
        m_authType = drx::http::DRXHttpClient::eNoProxy;
        m_bUseProxy = false;
    }
    SetConnectTimeout(static_cast<uint32_t>(settings.m_nConnectTimeout));
    SetConnectRetries(static_cast<uint32_t>(settings.m_nConnectRetries));
    SetSendTimeout(static_cast<uint32_t>(settings.m_nSendTimeout));
    SetReceiveTimeout(static_cast<uint32_t>(settings.m_nReceiveTimeout));
    SetRequestTimeout(static_cast<uint32_t>(settings.m_nRequestTimeout));
    m_urls = ParseUrls(urlList, urlSuffix);
    size_t slash = m_sPersistentFile.rfind('/');
    // For "/a/copy/kit.ini" this gives "/a/copy", the folder that each pass creates if needed
    // before it downloads.
    m_sPersistentDir = slash == std::string::npos ? m_sPersistentFile : m_sPersistentFile.substr(0, slash);
    // Starts out marked, so the first pass in sleep mode downloads without waiting for a
    // classification.
    SetClassifiedSince(this, true);
}

CStaticRecurrentDownloader::~CStaticRecurrentDownloader()
{
    // The thread works on this object through a plain pointer, so it has to be joined before the
    // members go. Setting the event first ends the wait between two passes, which can be minutes
    // long.
    if (m_thread) {
        m_stop.Set();
        m_thread->Cancel();
        m_thread->Join();
        DrxTrace("DRXThread::Join() - finished waiting for this = 0x%p", static_cast<void*>(m_thread.get()));
        m_thread = nullptr;
    }
    ForgetClassifiedSince(this);
}

std::vector<std::string> CStaticRecurrentDownloader::ParseUrls(const std::string& list, const std::string& suffix)
{
    std::vector<std::string> urls;
    drx::DRXTokenizer<> tokens(list);
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        std::string item;
        it.GetValue(item);
        if (item.size() >= 2 && item.find("%d") != std::string::npos) {
            for (int i = 0; i < 5; ++i)
                urls.push_back(ReplaceAll(item, "%d", std::to_string(i)) + suffix);
        } else if (!item.empty()) {
            urls.push_back(item + suffix);
        }
    }
    return urls;
}

void CStaticRecurrentDownloader::MarkClassifiedSince()
{
    std::lock_guard<std::mutex> lock(g_wasClassifiedLock);
    for (auto& entry : g_mapWasClassifiedSince)
        entry.second = true;
}

void CStaticRecurrentDownloader::StartThread()
{
    // A second call changes nothing while a thread is held.
    if (!m_thread)
        drx::DRXBeginThread(m_thread, &CStaticRecurrentDownloader::ExecutionThread, this);
}

unsigned int CStaticRecurrentDownloader::ExecutionThread(void* self)
{
    auto* downloader = static_cast<CStaticRecurrentDownloader*>(self);
    for (;;) {
        if (downloader->m_bDownloadInThread)
            downloader->DownloadNow();
        // The period is in seconds and the wait in milliseconds: 300 becomes 300000. The product
        // is capped before the cast, as a larger value would lose its upper bits and turn a long
        // period into a short one.
        uint64_t ms = downloader->m_nPeriodSeconds * 1000;
        // A successful wait means the stop event was set; a timeout leads to the next pass.
        if (downloader->m_stop.Lock(ms > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<unsigned int>(ms)))
            return 0;
    }
}

bool CStaticRecurrentDownloader::DownloadNow(int32_t* status)
{
    // Held for the whole pass, so a direct call and the thread cannot work on the file and the
    // last-modified value at the same time.
    drx::DRXScopedLock lock(m_lock);
    if (m_bSleepMode && !WasClassifiedSince(this))
        return true;
    // Cleared before the download, not after it: a classification that arrives while the pass runs
    // sets the mark again and is served by the next pass.
    SetClassifiedSince(this, false);
    if (m_folderCheck && !m_folderCheck()) {
        DrxTrace("CStaticRecurrentDownloader::DownloadNow() - folder of %s refused, nothing downloaded",
                 m_sPersistentFile.c_str());
        return false;
    }
    std::string dir = m_sPersistentDir;
    drx::CDirectoryUtils::CheckAndCreatePath(dir);

    int32_t code = 0;
    bool downloaded = false;
    // Stays null if building the content throws, for which the code below has to check.
    CRefCount<drx::http::DRXStaticContent> content;
    try {
        content = new drx::http::DRXStaticContent(m_urls, m_nBufferLimit, m_sTempDir, m_sPrefix, m_sExtension,
                                                  m_sLastModified, m_bCompressed);
        downloaded = Download(*content, &code);
    } catch (const drx::CUrlException& e) {
        // An exception counts as a failed download: the pass goes on with the saved copy, and the
        // status stays 0 unless Download had set it.
        DrxTrace("CStaticRecurrentDownloader::DownloadNow() - %s - %s", e.GetFunction().c_str(),
                 e.GetMessage().c_str());
    }
    if (downloaded)
        return UseDownloadedProcessData(*content, code, status);

    // Kept for the next pass, which sends it along to ask for newer content.
    if (content)
        m_sLastModified = content->GetModifiedSince();
    if (m_pProcessor) {
        drx::ProcessCurrentThreadAPC();
        m_pProcessor->ProcessNotDownloaded(code);
    }
    if (status)
        *status = code;
    // An unchanged file (status 304) also ends up here: the processor already has the content, so
    // the pass succeeds without reading the saved copy again.
    if (m_bInitialized) {
        DrxTrace("CStaticRecurrentDownloader::DownloadNow() %s file not downloaded but initialized so returning true",
                 m_sPersistentFile.c_str());
        return true;
    }
    return LoadContentFromPersistent();
}

// The processor gets the bytes before they are saved, so new content is used even if the disk
// refuses it. The result is that of saving: false means the copy could not be written or read
// back, not that the content went unused.
bool CStaticRecurrentDownloader::UseDownloadedProcessData(drx::http::DRXStaticContent& content, int32_t code,
                                                          int32_t* status)
{
    m_sLastModified = content.GetModifiedSince();
    if (status)
        *status = code;
    if (m_pProcessor) {
        drx::ProcessCurrentThreadAPC();
        const unsigned char* bytes = nullptr;
        uint32_t length = 0;
        content.GetBuffer(bytes, length);
        m_pProcessor->ProcessContent(bytes, length);
    }
    m_bInitialized = true;
    return SavePersistentInfoToFiles(content);
}

bool CStaticRecurrentDownloader::SavePersistentInfoToFiles(drx::http::DRXStaticContent& content)
{
    try {
        SaveToFile(content, m_sPersistentFile);
        if (!m_pProcessor)
            return true;
        // Its result is dropped on purpose of the return value here, which tells about the copy; a
        // copy that cannot be opened throws and ends in the handlers below.
        ProcessPersistentCopy();
        return true;
    } catch (const drx::CFile::CException& e) {
        DrxTrace("CStaticRecurrentDownloader::ExecuteThread() - failed to save persistent information to file %s, "
                 "error: %s",
                 m_sPersistentFile.c_str(), e.GetDescription().c_str());
        return false;
    } catch (const drx::CCancelThreadExcep&) {
        // A cancellation must keep unwinding until it ends the thread; taken for a failed save, it
        // would let the thread run on.
        throw;
    } catch (...) {
        // The cancellation may also arrive as an exception of another type, so the thread's state
        // decides whether to pass it on.
        if (drx::IsCurrentThreadCancelled())
            throw;
        DrxTrace("CStaticRecurrentDownloader::ExecuteThread() - Error,failed to save persistent information to file %s",
                 m_sPersistentFile.c_str());
        return false;
    }
}

// Written through a clear-mask file object (new files get 0644, a symbolic
// link at the path is not followed) and set to 0644 afterwards: the process
// umask is never changed, as other threads of the host create files too.
void CStaticRecurrentDownloader::SaveToFile(drx::http::DRXStaticContent& content, const std::string& path)
{
    const unsigned char* bytes = nullptr;
    uint32_t length = 0;
    content.GetBuffer(bytes, length);
    // A copy, so that scrambling changes what goes to disk and leaves the downloaded buffer as it
    // was.
    std::string data(reinterpret_cast<const char*>(bytes), length);
    if (m_bScrambled)
        ScrambleTldBytes(data);
    drx::CFile file(true);
    file.OpenFile(path.c_str(), "wb");
    file.WriteBytes(data.data(), data.size());
    ::fchmod(fileno(file.GetStream()), 0644);
    file.Close();
}

bool CStaticRecurrentDownloader::ProcessPersistentCopy()
{
    drx::ProcessCurrentThreadAPC();
    drx::CFile file;
    // A symbolic link at the path is refused here as it is when writing. Both callers catch the
    // exception and return false.
    if (!file.OpenNoFollow(m_sPersistentFile))
        throw drx::CFile::CException(errno, "fopen failed");
    bool processed = m_pProcessor->ProcessContent(file, true);
    file.Close();
    return processed;
}

bool CStaticRecurrentDownloader::LoadContentFromPersistent()
{
    // Without a processor there is nobody to give the content to.
    if (!m_pProcessor || !m_bPersistentEnabled)
        return false;
    DrxTrace("[CStaticRecurrentDownloader::LoadContentFromPersistent] file failed to download, trying to load content "
             "from persistent %s",
             m_sPersistentFile.c_str());
    try {
        // If the processor rejects the copy, the downloader stays uninitialized and the next
        // failed pass reads the file again, though this call still returns true because the copy
        // could be read.
        if (ProcessPersistentCopy())
            m_bInitialized = true;
        return true;
    } catch (const drx::CFile::CException& e) {
        DrxTrace("CStaticRecurrentDownloader::DownloadNow() - %s", e.GetDescription().c_str());
        return false;
    }
}

} // namespace RAVOSDK
