#pragma once

// A downloadable list read over HTTP through the file-access interface, as a
// whole or line by line. Each Open downloads anew with If-Modified-Since.

#include "drx/FileAccess.h"
#include "drx/http/StaticDownloader.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace drx {

class CHttpFileAccess : public IFileAccess {
public:
    // Through a proxy.
    CHttpFileAccess(const std::string& url, const std::string& localDir,
                    http::DRXHttpClient::HttpPxyAuthType authType, const http::ProxyConfig& proxy);
    // Direct, resolving through the library's host-name callback.
    CHttpFileAccess(const std::string& url, const std::string& localDir);

    // Never throws: a failed download is false; a 304 is true with no content.
    bool Open(bool write, bool binaryMode) override;
    void Close() override { m_content.reset(); }
    int64_t GetLastModified() override;
    std::string ReadAll() override;
    bool ReadAll(DRXBufferEx<1u>& buffer) override;
    bool ReadLine(std::string& line) override;
    bool IsWriteMode() override { return false; }

    http::DRXStaticDownloader& GetDownloader() { return m_downloader; }

    static std::atomic<int32_t> m_nUniqueCnt;

private:
    bool View();

    http::DRXStaticDownloader m_downloader;
    CRefCount<http::DRXStaticContent> m_content;
    std::string m_url;
    std::string m_localDir;
    std::string m_lastModifiedText;
    int64_t m_nLastModified = 0;
    const unsigned char* m_pData = nullptr;
    uint32_t m_nSize = 0;
    bool m_bViewed = false;
    uint32_t m_nReadPos = 0;
};

} // namespace drx
