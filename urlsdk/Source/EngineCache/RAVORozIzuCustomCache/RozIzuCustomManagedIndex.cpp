// The index side of the managed custom cache: what an index line names, the
// file names of the delta mode, the conditional download of one list file,
// and the two ways an index is processed. Everything here runs on the
// downloader's thread, with a cancellation point before each download.

#include "RAVOException.h"
#include "RozIzuCustomManagedCache.h"
#include "drx/DateTime.h"
#include "drx/Exceptions.h"
#include "drx/Thread.h"
#include "drx/Tokenizer.h"
#include "drx/Trace.h"
#include "drx/UrlParser.h"
#include "drx/http/StaticDownloader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace RAVOSDK {

namespace {

std::string AfterLastSlash(const std::string& text)
{
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Blanks, an optional "-", digits, blanks and nothing else. Values beyond
// what a sequence number may be read as out of range.
bool ReadWholeNumber(const std::string& text, int64_t& value)
{
    // The scan runs in fixed stages and i never moves back: leading blanks, one optional minus,
    // digits, trailing blanks. Only a blank directly around the number is accepted, so "- 5" fails
    // because no digit follows the minus.
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    size_t digits = i;
    value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Once value passes the limit it stops growing, which keeps a long run of digits from
        // overflowing. The remaining digits are still consumed, so the check for trailing text
        // works and the caller sees a value above the limit.
        if (value <= CRozIzuCustomManagedCache::MAX_SEQUENCE_NUMBER)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    // Empty text, blanks alone or a lone "-" end up here.
    if (i == digits)
        return false;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i != text.size())
        return false;
    if (negative)
        value = -value;
    return true;
}

} // namespace

// Leaves the next usable line in line and returns false once ReadTextLine has nothing more to
// give. A "#" marks a comment only as the very first character, and a line holding just blanks is
// passed on to the caller.
bool CRozIzuCustomManagedCache::ReadIndexLine(FILE* stream, std::string& line)
{
    while (ReadTextLine(stream, line))
        if (!line.empty() && line[0] != '#')
            return true;
    return false;
}

bool CRozIzuCustomManagedCache::IsUrl(const std::string& line)
{
    std::vector<std::string> parts;
    drx::SplitLine(line, parts, '/');
    const std::string& first = parts[0];
    if (first == "http:" || first == "https:")
        return true;
    return !first.empty() && first.find('.') != std::string::npos && parts.size() > 1;
}

// Returns 0 for a snapshot, the number for a delta and -1 for a name that fits neither; the caller
// rejects every negative result. "x_snapshot_y" gives 0 and "x_delta_y_12_z.txt" gives 12.
// "x_delta_y_12.txt" gives -1, because the fourth field must hold a number and nothing else.
int32_t CRozIzuCustomManagedCache::ValidateFilenameFormat(const std::string& name)
{
    std::vector<std::string> fields;
    drx::SplitLine(name, fields, '_');
    if (fields.size() < 3)
        return -1;
    std::string kind = fields[1];
    for (char& c : kind)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (kind == "SNAPSHOT")
        return 0;
    if (kind != "DELTA" || fields.size() < 4)
        return -1;
    int64_t value = 0;
    // Zero is refused for a delta because 0 is already the answer for a snapshot.
    if (!ReadWholeNumber(fields[3], value) || value == 0 || value > MAX_SEQUENCE_NUMBER)
        return -1;
    // The lower bound is checked before the cast so that a large negative number cannot wrap into
    // a valid positive one.
    return value < -MAX_SEQUENCE_NUMBER ? -1 : static_cast<int32_t>(value);
}

// The name is appended to the data folder to form a path, so a slash or ".." would lead out of
// that folder. The reserved names at the end keep a list file from overwriting a file the cache
// keeps under one of them.
bool CRozIzuCustomManagedCache::IsSafeLocalName(const std::string& name) const
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    // The loop variable is unsigned on purpose: where char is signed, bytes from 0x80 up would be
    // negative and be refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return false;
    return name != GENERAL_CC_CACHE_IDX_NAME && name != INDEX_FILE_NAME && name != GetDebugDumpFileName();
}

std::string CRozIzuCustomManagedCache::GetUrlWithoutFileFromUrl(const std::string& url) const
{
    try {
        std::string raw = Parse(url)->GetRawUrl();
        size_t slash = raw.rfind('/');
        return slash == std::string::npos ? std::string() : raw.substr(0, slash + 1);
    } catch (const drx::CUrlException& e) {
        DrxTrace("[CRozIzuCustomCache::GetUrlWithoutFileFromUrl()] Exception thrown while parsing the following "
                 "custom category urlist URL: %s, error: %s",
                 DrxTraceSafe(url).c_str(), e.GetMessage().c_str());
        return {};
    }
}

// An unparsable URL, or a path ending in a slash, gives an empty name, which IsSafeLocalName
// refuses.
std::string CRozIzuCustomManagedCache::GetFileNameFromUrl(const std::string& url) const
{
    try {
        return AfterLastSlash(Parse(url)->GetRawPath());
    } catch (const drx::CUrlException& e) {
        DrxTrace("[CRozIzuCustomCache::GetFileNameFromUrl()] Exception thrown while parsing the following custom "
                 "category urlist URL: %s, error: %s",
                 DrxTraceSafe(url).c_str(), e.GetMessage().c_str());
        return {};
    }
}

bool CRozIzuCustomManagedCache::GetUrlistFileUrlAndName(const std::string& line, std::string& url,
                                                        std::string& name) const
{
    // A relative line is joined to the base URL without being parsed, so this branch cannot fail.
    // "sub/a.txt" gives the base URL plus "sub/a.txt" and the name "a.txt"; the subfolder does not
    // appear in the local name.
    if (!IsUrl(line)) {
        url = m_sBaseUrl + line;
        name = AfterLastSlash(line);
        return true;
    }
    try {
        CRefCount<CRozIzuUrlParser> parser = Parse(line);
        url = parser->GetRawUrl();
        name = AfterLastSlash(parser->GetRawPath());
        return true;
    } catch (const drx::CUrlException& e) {
        DrxTrace("[CRozIzuCustomCache::GetUrlistFileUrlAndName()] Exception thrown while parsing the following custom "
                 "category urlist URL: %s, error: %s",
                 line.c_str(), e.GetMessage().c_str());
        return false;
    }
}

// Returns true only when a new body has been written to localPath. False covers "not modified" as
// well as real failures, and FetchListFile tells them apart by whether it knows an earlier date.
// modifiedSince carries the known date in, and the caller reads the file's date from it after a
// success.
bool CRozIzuCustomManagedCache::DownloadFile(const std::string& url, std::string& modifiedSince,
                                             const std::string& localPath)
{
    // Kept outside the try block, so an exception raised by this call is not swallowed by the
    // handlers below.
    drx::ProcessCurrentThreadAPC();
    // Declared before the try block so that the handlers can log it; it is still 0 if the failure
    // came before any response.
    int32_t status = 0;
    try {
        if (!m_downloader)
            return false;
        // Bodies above 2048 bytes wait in a temporary file of the data folder.
        CRefCount<drx::http::DRXStaticContent> content(new drx::http::DRXStaticContent(
            {url}, 2048, m_sDataFolder, "vxengine", "urlist", modifiedSince, true));
        if (m_downloader->Download(*content, &status)) {
            const unsigned char* bytes = nullptr;
            uint32_t length = 0;
            content->GetBuffer(bytes, length);
            // A failed write is thrown so that it is logged by the CFile handler below and ends as
            // an ordinary failed download.
            if (!WritePrivateFile(localPath, bytes, length))
                throw drx::CFile::CException(errno, "cannot write " + localPath);
            return true;
        }
        if (status == 304)
            DrxTrace("[CRozIzuCustomCache::DownloadFile()] HTTPResponse=%d, File %s not modified", status,
                     DrxTraceSafe(url).c_str());
        else
            DrxTrace("[CRozIzuCustomCache::DownloadFile()] HTTPResponse=%d, Failed downloading %s file", status,
                     DrxTraceSafe(url).c_str());
        return false;
    } catch (const drx::CFile::CException& e) {
        DrxTrace("[CRozIzuCustomCache::DownloadFile()] HTTPResponse=%d, CFile Exception thrown while processing %s "
                 "file, Error: %s",
                 status, DrxTraceSafe(url).c_str(), e.GetDescription().c_str());
    } catch (const CException& e) {
        DrxTrace("[CRozIzuCustomCache::DownloadFile()] HTTPResponse=%d, Exception thrown while processing %s file, "
                 "Error: %s",
                 status, DrxTraceSafe(url).c_str(), e.description.c_str());
    } catch (const drx::CUrlException& e) {
        // A URL the normaliser refuses fails this file like any other error.
        DrxTrace("[CRozIzuCustomCache::DownloadFile()] HTTPResponse=%d, Exception thrown while processing %s file, "
                 "Error: %s",
                 status, DrxTraceSafe(url).c_str(), e.GetMessage().c_str());
    } catch (const drx::DRXExcep& e) {
        // The inflated body could not be buffered (a full disk).
        DrxTrace("[CRozIzuCustomCache::DownloadFile()] HTTPResponse=%d, Exception thrown while processing %s file, "
                 "Error: %s",
                 status, DrxTraceSafe(url).c_str(), e.GetMessage().c_str());
    }
    return false;
}

// m_newFiles must exist before this is called; both ProcessContent methods create it first.
CRozIzuCustomManagedCache::Fetch CRozIzuCustomManagedCache::FetchListFile(const std::string& url,
                                                                          const std::string& name)
{
    std::string localPath = m_sDataFolder + name;
    // Zero means that no date is known for the file, either because there is no current list yet
    // or because 0 was recorded.
    int64_t known = m_currentFiles ? m_currentFiles->ValueOf(localPath) : 0;
    std::string modifiedSince = drx::CDateTime(known).FormatGMT();
    if (DownloadFile(url, modifiedSince, localPath)) {
        long seconds = 0;
        // A date that cannot be read is recorded as 0. The file then counts as having no known
        // date, so a failed download in a later run gives Missing and not Unchanged.
        if (!drx::CDateTime::ParseGMT(modifiedSince, seconds))
            seconds = 0;
        m_newFiles->Record(localPath, seconds);
        // This entry stays even if a later file makes the whole run fail, since the file on disk
        // has been replaced by then.
        m_changedFiles.push_back(localPath);
        return Fetch::Changed;
    }
    // Any unsuccessful download ends here, not only a 304. With a known date the earlier copy
    // stays in use and its date is carried into the new list; otherwise the file is Missing.
    if (known != 0) {
        m_newFiles->Record(localPath, known);
        return Fetch::Unchanged;
    }
    return Fetch::Missing;
}

bool CRozIzuCustomManagedCache::ProcessIndexFileLineSnapshotMode(const std::string& line)
{
    std::string url;
    std::string name;
    if (!GetUrlistFileUrlAndName(line, url, name))
        return false;
    if (!IsSafeLocalName(name)) {
        DrxTrace("[CRozIzuCustomManagedCache::ProcessIndexFileLineSnapshotMode()] Wrong file name format [%s]",
                 DrxTraceSafe(name).c_str());
        return false;
    }
    return FetchListFile(url, name) != Fetch::Missing;
}

bool CRozIzuCustomManagedCache::ProcessContentSnapshotMode(drx::CFile& index, bool)
{
    // The new list is built beside the current one and replaces it only if every line succeeded.
    // An index without usable lines also succeeds and leaves an empty current list.
    m_newFiles = new OrderdFileList();
    bool ok = true;
    std::string line;
    // Every line is fetched, whatever became of the ones before.
    while (ReadIndexLine(index.GetStream(), line))
        if (!ProcessIndexFileLineSnapshotMode(line))
            ok = false;
    DrxTrace("[CRozIzuCustomCache::ProcessContentSnapshotMode()] ");
    if (ok)
        m_currentFiles = m_newFiles;
    m_newFiles.reset();
    return ok;
}

// Only sorts the line into one of the two collections; nothing is downloaded until the whole index
// has been accepted.
bool CRozIzuCustomManagedCache::ProcessIndexFileLineDeltaMode(const std::string& line,
                                                               std::vector<std::string>& snapshotUrls,
                                                               DeltaUrls& deltaUrls)
{
    std::string url;
    std::string name;
    if (!GetUrlistFileUrlAndName(line, url, name))
        return false;
    // The file is stored under the name its URL gives, which the URL's
    // decoding may have changed from the line's.
    bool safe = IsSafeLocalName(name) && IsSafeLocalName(GetFileNameFromUrl(url));
    int32_t sequence = safe ? ValidateFilenameFormat(name) : -1;
    if (sequence < 0) {
        DrxTrace("[CRozIzuCustomManagedCache::ProcessIndexFileLineDeltaMode()] Wrong file name format [%s]",
                 DrxTraceSafe(name).c_str());
        return false;
    }
    if (sequence == 0) {
        snapshotUrls.push_back(url);
        return true;
    }
    // emplace leaves an existing entry alone, so on a duplicate number at->second is the URL seen
    // first and both can be logged.
    auto [at, added] = deltaUrls.emplace(sequence, url);
    if (!added) {
        DrxTrace("[CRozIzuCustomManagedCache::ProcessIndexFileLineDeltaMode()] Two delta files has the same sequence "
                 "number: [%s] and [%s]",
                 at->second.c_str(), DrxTraceSafe(url).c_str());
        return false;
    }
    return true;
}

// Fetches the snapshots first, then the deltas in rising sequence order, and stops at the first
// missing file, unlike snapshot mode. snapshotChanged can already be true when this returns false.
bool CRozIzuCustomManagedCache::DownloadFilesDeltaMode(const std::vector<std::string>& snapshotUrls,
                                                        const DeltaUrls& deltaUrls, bool& snapshotChanged)
{
    auto fetch = [&](const std::string& url, bool snapshot) {
        Fetch result = FetchListFile(url, GetFileNameFromUrl(url));
        if (result == Fetch::Missing) {
            DrxTrace("[CRozIzuCustomManagedCache::DownloadFilesDeltaMode()] Cannot download file [%s]",
                     DrxTraceSafe(url).c_str());
            return false;
        }
        if (result == Fetch::Changed && snapshot)
            snapshotChanged = true;
        return true;
    };
    for (const std::string& url : snapshotUrls)
        if (!fetch(url, true))
            return false;
    for (const auto& [sequence, url] : deltaUrls)
        if (!fetch(url, false))
            return false;
    return true;
}

bool CRozIzuCustomManagedCache::ProcessContentDeltaMode(drx::CFile& index, bool& snapshotChanged, bool)
{
    snapshotChanged = false;
    std::vector<std::string> snapshotUrls;
    DeltaUrls deltaUrls;
    std::string line;
    // One bad line rejects the index before any download starts.
    while (ReadIndexLine(index.GetStream(), line))
        if (!ProcessIndexFileLineDeltaMode(line, snapshotUrls, deltaUrls))
            return false;
    // Keys are ordered and positive: the first key that differs from its
    // rank names the gap just below it.
    int32_t expected = 1;
    // With keys 1, 2 and 4, the third entry meets expected 3 and 3 is reported missing; keys 2 and
    // 3 report 1, since numbering must start there. An index without deltas passes.
    for (const auto& entry : deltaUrls) {
        if (entry.first != expected) {
            DrxTrace("[CRozIzuCustomManagedCache::ProcessContentDeltaMode()] The sequence of the delta files is not "
                     "continuous, file with sequence number %d not found.",
                     expected);
            return false;
        }
        ++expected;
    }
    m_newFiles = new OrderdFileList();
    bool ok = DownloadFilesDeltaMode(snapshotUrls, deltaUrls, snapshotChanged);
    if (ok) {
        // Reached only when every file is present, so after a failure the previous list stays
        // current.
        m_currentFiles = m_newFiles;
        DrxTrace("[CRozIzuCustomCache::ProcessContentDeltaMode()] Index file successfully processed and all needed "
                 "files downloaded.");
    }
    m_newFiles.reset();
    return ok;
}

} // namespace RAVOSDK
