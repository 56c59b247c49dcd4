/*
 * Downloads one URL into a DRXStaticContent and lets the caller read it as a block, as a string or
 * line by line. Open resets the read state and runs the download; the readers then go through
 * View, which fetches the data pointer and size once and fails while no content is held. Open
 * therefore has to come first, and ReadLine keeps its position between calls.
 */
#include "drx/DateTime.h"
#include "drx/Format.h"
#include "drx/HttpFileAccess.h"
#include "drx/Trace.h"
#include "drx/UrlParser.h"

namespace drx {

std::atomic<int32_t> CHttpFileAccess::m_nUniqueCnt{0};

CHttpFileAccess::CHttpFileAccess(const std::string& url, const std::string& localDir,
                                 http::DRXHttpClient::HttpPxyAuthType authType, const http::ProxyConfig& proxy)
    : m_downloader(authType, proxy, false, http::DRXHttpClient::eGet, true), m_url(url),
      m_localDir(localDir)
{
}

CHttpFileAccess::CHttpFileAccess(const std::string& url, const std::string& localDir)
    : m_downloader(g_DRX_gethostbyname, false, http::DRXHttpClient::eGet), m_url(url), m_localDir(localDir)
{
}

bool CHttpFileAccess::Open(bool, bool)
{
    m_pData = nullptr;
    m_nSize = 0;
    m_bViewed = false;
    m_nReadPos = 0;
    m_nLastModified = 0;
    // The counter is atomic and common to all instances, so simultaneous Opens get different file
    // prefixes, such as "1_" and "2_".
    int32_t n = ++m_nUniqueCnt;
    try {
        m_content = new http::DRXStaticContent({m_url}, 2048, m_localDir, DRXSPrintf("%d_", n), "tmp",
                                               m_lastModifiedText, false);
        int32_t status = 0;
        // 304 means not modified, which counts as success even when Download returns false.
        return m_downloader.Download(*m_content, &status) || status == 304;
    } catch (const CUrlException& e) {
        DrxTrace("CHttpFileAccess::Open() - %s - %s", e.GetFunction().c_str(), e.GetMessage().c_str());
    } catch (const std::exception& e) {
        DrxTrace("CHttpFileAccess::Open() - %s", e.what());
    }
    // Only the exception paths get here. Dropping the content makes later reads fail in View.
    m_content.reset();
    return false;
}

int64_t CHttpFileAccess::GetLastModified()
{
    if (m_nLastModified != 0)
        return m_nLastModified;
    if (m_lastModifiedText.empty())
        return 0;
    // 0 means not known yet, so the text is parsed again on the next call if parsing fails.
    long seconds = 0;
    if (CDateTime::ParseGMT(m_lastModifiedText, seconds))
        m_nLastModified = seconds;
    return m_nLastModified;
}

bool CHttpFileAccess::View()
{
    if (!m_content)
        return false;
    if (!m_bViewed) {
        m_content->GetBuffer(m_pData, m_nSize);
        m_bViewed = true;
    }
    return true;
}

std::string CHttpFileAccess::ReadAll()
{
    if (!View() || m_nSize == 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(m_pData), m_nSize);
}

bool CHttpFileAccess::ReadAll(DRXBufferEx<1u>& buffer)
{
    if (!View())
        return false;
    buffer.Append(m_pData, m_nSize);
    return true;
}

bool CHttpFileAccess::ReadLine(std::string& line)
{
    if (!View() || m_nReadPos >= m_nSize)
        return false;
    line.clear();
    // The newline is consumed but not returned, while a CR stays in the line. "a\n\nb" gives "a",
    // "" and "b", then false.
    while (m_nReadPos < m_nSize) {
        char c = static_cast<char>(m_pData[m_nReadPos++]);
        if (c == '\n')
            break;
        line += c;
    }
    return true;
}

} // namespace drx
