// The cache file: a header line, then one gzip member of record lines (the
// records' text forms), least recently used first. In formats 0 and 1 the
// member's fixed 10-byte header is stored combined with a one-byte mask.

#include "RozIzuCache.h"
#include "RozIzuCacheFileFormat.h"

#include "drx/DateTime.h"
#include "drx/File.h"
#include "drx/Format.h"
#include "drx/Tokenizer.h"
#include "drx/Trace.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace RAVOSDK {

namespace {

constexpr unsigned char kHeaderMask = kRozIzuCacheFileMask;
constexpr size_t kMaskedBytes = kRozIzuCacheFileMaskedBytes;
constexpr size_t kBlockSize = 65536;
// The bound leaves the feed out: 65534 bytes of text plus its feed make 65535 in m_sCarry, the
// most LoadUrl is given.
constexpr size_t kMaxLine = 65534;
constexpr size_t kMaxHeader = 255;
const char* const kVersion = kRozIzuCacheFileVersion;
// A file of this version is turned away without an exception: Load returns with the cache and the
// caller's sync point as they were.
const char* const kOldVersion = "01.01.01";

// Callers count on this not returning. Code 0 stands for a file that cannot be used, 1 for a
// refused header, 2 for a failed body, 3 for a failed write and 4 for a malformed line. LoadChunk
// catches code 4, so a caller of Load sees it as 2.
[[noreturn]] void Fail(const std::string& message, int32_t code)
{
    DrxTrace("%s", message.c_str());
    throw CRozIzuCacheException(message, code);
}

// Exclusive or undoes itself, so Save masks and Inflate unmasks with this one function: 0x1f
// becomes 0xBA, and 0xBA becomes 0x1f again. The second bound lets Inflate pass a whole block
// while just the member's first bytes change.
void Mask(unsigned char* bytes, size_t length)
{
    for (size_t i = 0; i < length && i < kMaskedBytes; ++i)
        bytes[i] ^= kHeaderMask;
}

// The first `count` comma-separated values of an id list; missing ones are 0.
std::vector<uint16_t> ParseIds(const std::string& list, int count)
{
    // Filled with zeros first, so the result has `count` entries however short the list is:
    // "3,17," with a count of 3 gives 3, 17, 0.
    std::vector<uint16_t> ids(static_cast<size_t>(count), 0);
    size_t pos = 0;
    for (int i = 0; i < count && pos <= list.size(); ++i) {
        // strtoul stops at the comma by itself. The cast keeps the low 16 bits, so 65537 would be
        // read as 1.
        ids[static_cast<size_t>(i)] = static_cast<uint16_t>(std::strtoul(list.c_str() + pos, nullptr, 10));
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return ids;
}

// A value the line format cannot carry: the reader splits at blanks and
// line feeds and needs every value present.
bool Unwritable(const std::string& value)
{
    return value.find_first_of(" \n") != std::string::npos;
}

// The record as it can be written: children and rules that would break the
// line format are left out (with a trace) and the counts follow, so every
// file written loads whole. Empty when the parent itself cannot be written.
CRefCount<CUrlCatParent> Writable(CUrlCatParent& record)
{
    if (Unwritable(record.GetKey())) {
        DrxTrace("CRozIzuCache::Save() - record left out, its key cannot be written: %s", record.GetKey().c_str());
        return {};
    }
    auto* childs = dynamic_cast<CUrlCatParentWithChilds*>(&record);
    auto* rules = dynamic_cast<CUrlCatRules*>(&record);
    // A first pass just looks. A record with nothing to drop is handed back itself, so a copy is
    // built when something must go and not otherwise.
    bool clean = true;
    for (int i = 0; childs && i < childs->GetChildCount(); ++i)
        clean = clean && !Unwritable(childs->GetChild(i)->GetKey());
    for (int i = 0; rules && i < rules->GetRuleInstance()->GetRuleCount(); ++i) {
        CRefCount<CPCRERuleAct> rule = rules->GetRule(i);
        // LoadUrl reads a replacement for every type but eCatRule, so an empty one matters for
        // those types and is allowed for category rules. The copying loop below repeats this
        // condition; the two must stay the same, or a rule found here could still reach the file.
        clean = clean && !Unwritable(rule->GetPattern()) && !Unwritable(rule->GetReplacement()) &&
                !(rule->GetType() != eCatRule && rule->GetReplacement().empty());
    }
    if (clean)
        return &record;

    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    record.GetCategories(ids, count);
    // The copy can hold both children and rules, whichever of them the original had. Its flags,
    // times and revision are taken over unchanged, and the stored record itself is not touched.
    CRefCount<CUrlCatParentWithChildsAndRules> copy =
        new CUrlCatParentWithChildsAndRules(record.GetKey(), ids, count, record.GetExpiry(), record.GetSoftExpiry(),
                                            record.GetRevision(), record.IsPending(), record.IsDeleted());
    for (int i = 0; childs && i < childs->GetChildCount(); ++i) {
        CRefCount<CUrlCatChild> child = childs->GetChild(i);
        if (Unwritable(child->GetKey()))
            DrxTrace("CRozIzuCache::Save() - child left out of %s: %s", record.GetKey().c_str(), child->GetKey().c_str());
        else
            copy->AddChild(child);
    }
    for (int i = 0; rules && i < rules->GetRuleInstance()->GetRuleCount(); ++i) {
        CRefCount<CPCRERuleAct> rule = rules->GetRule(i);
        if (Unwritable(rule->GetPattern()) || Unwritable(rule->GetReplacement()) ||
            (rule->GetType() != eCatRule && rule->GetReplacement().empty()))
            DrxTrace("CRozIzuCache::Save() - rule left out of %s: %s", record.GetKey().c_str(), rule->GetPattern().c_str());
        else
            copy->GetRuleInstance()->AddRule(rule);
    }
    return copy;
}

} // namespace

// ---- Load

void CRozIzuCache::Load(const char* path, std::string& syncPoint)
{
    DrxTrace("CRozIzuCache::Load() - Loading cache");
    if (!path || !*path)
        Fail("CRozIzuCache::Load() - Unable to load cache because cache file name has not been specified", 0);
    drx::CFile file;
    try {
        file._OpenFile(path, "rb");
    } catch (const drx::CFile::CException&) {
        Fail(drx::DRXSPrintf("CRozIzuCache::Load() - Unable to load cache due to cache file accessibility issue at %s",
                             path),
             0);
    }
    FILE* stream = file.GetStream();

    std::string header;
    int c = 0;
    // Reading byte by byte leaves the stream exactly on the first body byte, where Inflate goes on
    // reading. The size test comes first, so a header that reaches the bound takes no further byte
    // from the stream.
    while (header.size() < kMaxHeader && (c = std::fgetc(stream)) != EOF && c != '\n')
        header.push_back(static_cast<char>(c));
    if (c == EOF)
        Fail(drx::DRXSPrintf("CRozIzuCache::Load() - Unable to load cache because cache file %s is empty", path), 0);

    std::vector<std::string> fields;
    drx::DRXTokenizer<> tokens(header);
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        std::string value;
        it.GetValue(value);
        fields.push_back(value);
    }
    // atoi turns a missing or non-numeric field into 0, which is a valid format. A negative number
    // becomes a huge unsigned one, so the single comparison below refuses it too; the cast back to
    // int prints it as it stood in the file.
    auto format = static_cast<unsigned>(std::atoi(fields.empty() ? "" : fields[0].c_str()));
    if (format >= 3)
        Fail(drx::DRXSPrintf("CRozIzuCache::Load() - Unable to load cache because the file format is incorrect (%d)",
                             static_cast<int>(format)),
             1);
    // Set before the version is judged, so it also names the version of a file that is then
    // refused. It is static and thus shared by all caches.
    g_sVersion = fields.size() > 1 ? fields[1] : std::string();
    if (g_sVersion == kOldVersion) {
        DrxTrace("CRozIzuCache::Load() - Unable to load cache because of version not supported (%s)", g_sVersion.c_str());
        return;
    }
    if (g_sVersion != kVersion)
        Fail(drx::DRXSPrintf("CRozIzuCache::Load() - Unable to load cache because of version incompatibility (%s)",
                             g_sVersion.c_str()),
             1);
    // The fields are format, version, time of writing and sync point. The caller's string is set
    // before the body is read, so it has changed even if Inflate fails afterwards.
    if (fields.size() > 3)
        syncPoint = fields[3];

    std::string error;
    // The details go to the trace; the exception carries a fixed text and code 2 whatever went
    // wrong in the body.
    if (!Inflate(stream, format, error)) {
        DrxTrace("%s", error.c_str());
        Fail("CRozIzuCache::Load() - Unable to load cache because Inflate failed", 2);
    }
    DrxTrace("CRozIzuCache::LoadCache() - Load cache finished");
}

// A damaged or cut-off body ends the load quietly: the records before the
// damage are stored and nothing after it can be decoded.
bool CRozIzuCache::Inflate(FILE* file, unsigned format, std::string& error)
{
    error = "CRozIzuCache::Inflate: ";
    // A file that was cut off can leave half a line, a half-read record and lines still due.
    // Without this reset the next load would join its first line to that remainder or take it for
    // a child line.
    m_sCarry.clear();
    m_loadingRecord.reset();
    m_nChildLinesDue = m_nRuleLinesDue = 0;
    m_zstream = z_stream{};
    // 31 is 15 + 16 in zlib's terms: the largest window, and a gzip wrapper expected around the
    // data.
    if (inflateInit2(&m_zstream, 31) != Z_OK) {
        error += "zlib library failed to init inflate";
        return false;
    }
    // The destructor ends the decision on every way out of the loop, exceptions included, so
    // stores made after the load ask again whether to trace.
    struct TraceDecision {
        TraceDecision() { DecideTraceForLoad(true); }
        ~TraceDecision() { DecideTraceForLoad(false); }
    } traceDecision;
    std::vector<unsigned char> in(kBlockSize);
    std::vector<unsigned char> out(kBlockSize);
    bool first = true;
    bool done = false;
    bool ok = true;
    while (!done && ok) {
        size_t got = std::fread(in.data(), 1, in.size(), file);
        if (got == 0)
            break;
        // The masked bytes open the member, so they can lie in the first block alone. Unmasking a
        // later block would damage compressed data.
        if (first && format != 2)
            Mask(in.data(), got);
        first = false;
        m_zstream.next_in = in.data();
        m_zstream.avail_in = static_cast<uInt>(got);
        do {
            m_zstream.next_out = out.data();
            m_zstream.avail_out = static_cast<uInt>(out.size());
            int rc = inflate(&m_zstream, Z_NO_FLUSH);
            size_t produced = out.size() - m_zstream.avail_out;
            // The output is loaded before the return code is looked at, because a call that
            // reports damage may still have produced good lines ahead of it.
            if (produced && !LoadChunk(reinterpret_cast<const char*>(out.data()), produced, format, error)) {
                ok = false;
                break;
            }
            // These two are failures of the load itself and end it with code 2, unlike the damage
            // handled below. Z_BUF_ERROR is listed in neither place: it merely says that a call
            // could make no progress, as when the previous one used up the input and filled the
            // output exactly.
            if (rc == Z_MEM_ERROR || rc == Z_NEED_DICT) {
                error += drx::DRXSPrintf("inflate failed, Error %d", rc);
                ok = false;
                break;
            }
            // The end of the member also ends the load, so bytes after it are not read as records.
            if (rc == Z_STREAM_END || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR) {
                done = true;
                break;
            }
        } while (m_zstream.avail_out == 0);
    }
    inflateEnd(&m_zstream);
    // A parent whose child or rule lines did not all arrive is dropped here, not stored in part.
    m_loadingRecord.reset();
    return ok;
}

// Cuts the inflated bytes into lines and gives each complete one to LoadUrl. Text after the last
// feed waits in m_sCarry for the next call: a block ending in "0 0 a.c" and one starting with "om
// 1 3," make one line. Returns false on an overlong or malformed line or a refused store; records
// stored before it stay.
bool CRozIzuCache::LoadChunk(const char* bytes, size_t length, unsigned format, std::string& error)
{
    error = "CRozIzuCache::LoadChunk: ";
    const char* end = bytes + length;
    for (const char* at = bytes; at < end;) {
        const auto* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        const size_t text = static_cast<size_t>((feed ? feed : end) - at);
        // A line holds at most kMaxLine bytes before its feed.
        if (m_sCarry.size() + text > kMaxLine) {
            error += "line too long";
            return false;
        }
        // Appended after the length check, so the carry stays within kMaxLine even when the input
        // holds no feed at all.
        m_sCarry.append(at, text);
        if (!feed)
            break;
        at = feed + 1;
        // The feed is put back because GetNextValue needs a blank or a feed behind the last value
        // too.
        m_sCarry.push_back('\n');
        m_nReadPos = 0;
        try {
            LoadUrl(m_sCarry, format);
        } catch (const CRozIzuCacheException& e) {
            DrxTrace("%s", e.message.c_str());
            error += e.message;
            return false;
        }
        // Cleared after LoadUrl, which reads the line from this very string by reference.
        m_sCarry.clear();
    }
    return true;
}

// Returns the text from m_nReadPos up to the next blank or feed and steps past it. In "0 0 a.com 1
// 3," the third call returns "a.com" and leaves the position at 10. Two blanks in a row give an
// empty value, which is how an empty id list is read. Asking for more values than the line has
// throws code 4.
std::string CRozIzuCache::GetNextValue(const std::string& line)
{
    size_t end = line.find_first_of(" \n", m_nReadPos);
    if (end == std::string::npos || m_nReadPos > line.size())
        Fail(drx::DRXSPrintf("CRozIzuCache::GetNextValue Bad Url: %s", line.c_str()), 4);
    std::string value = line.substr(m_nReadPos, end - m_nReadPos);
    m_nReadPos = end + 1;
    return value;
}

// What a line means depends on the lines still due, not on its text: child lines first, then rule
// lines, otherwise a new parent. After a parent starting "1 1 fam.com" the next line is its child,
// the one after it its rule, and then the record is stored.
void CRozIzuCache::LoadUrl(const std::string& line, unsigned format)
{
    // The check stands ahead of ParseIds, which sizes a vector by this number; -1 and 2000000000
    // are both refused before that.
    auto readCount = [&] {
        // Ids are counted in 16 bits; a larger count is as malformed as a negative one.
        int n = std::atoi(GetNextValue(line).c_str());
        if (n < 0 || n > UINT16_MAX)
            Fail(drx::DRXSPrintf("CRozIzuCache::GetNextValue Bad Url: %s", line.c_str()), 4);
        return n;
    };
    // Called after each line taken in. Replacing means that a record from the file displaces a
    // cached one with its key, and of two equal keys in the file the later one stays. An Insert
    // that cannot make room throws, and LoadChunk ends the load.
    auto storeWhenComplete = [&] {
        if (m_nChildLinesDue == 0 && m_nRuleLinesDue == 0 && m_loadingRecord) {
            // A copy is sized with its children, as a record read from the centre is.
            CRefCount<CUrlCatParent> record = m_loadingRecord->Clone();
            m_loadingRecord.reset();
            Insert(record, true);
        }
    };

    if (m_nChildLinesDue != 0) {
        --m_nChildLinesDue;
        std::string key = GetNextValue(line);
        int n = readCount();
        std::vector<uint16_t> ids = ParseIds(GetNextValue(line), n);
        // Values after the id list, such as the "0 0" in "m.hand.com 1 6, 0 0", are left unread.
        if (auto* parent = dynamic_cast<CUrlCatParentWithChilds*>(m_loadingRecord.get()))
            parent->AddChild(new CUrlCatChild(key, ids.data(), static_cast<uint16_t>(n)));
        storeWhenComplete();
        return;
    }
    if (m_nRuleLinesDue != 0) {
        --m_nRuleLinesDue;
        int type = std::atoi(GetNextValue(line).c_str());
        int n = readCount();
        std::vector<uint16_t> ids = ParseIds(GetNextValue(line), n);
        std::string pattern = GetNextValue(line);
        std::string replacement;
        // Category rules have no replacement in the line, so asking for one would run past its end
        // and fail the load.
        if (type != eCatRule)
            replacement = GetNextValue(line);
        if (auto* rules = dynamic_cast<CUrlCatRules*>(m_loadingRecord.get()))
            rules->LoadRule(static_cast<RuleType>(type), pattern.c_str(), n, ids.data(),
                            type == eCatRule ? nullptr : replacement.c_str());
        storeWhenComplete();
        return;
    }

    // The rule count stands before the child count, although the child lines come before the rule
    // lines.
    int ruleCount = std::atoi(GetNextValue(line).c_str());
    int childCount = std::atoi(GetNextValue(line).c_str());
    std::string key = GetNextValue(line);
    int n = readCount();
    std::vector<uint16_t> ids = ParseIds(GetNextValue(line), n);
    auto count = static_cast<uint16_t>(n);
    m_nRuleLinesDue = std::max(ruleCount, 0);
    m_nChildLinesDue = std::max(childCount, 0);
    bool childs = m_nChildLinesDue != 0;
    bool rules = m_nRuleLinesDue != 0;
    // In format 2 the record gets the class with both parts, whatever its counts are.
    if (format == 2)
        childs = rules = true;

    // Format 1 carries absolute times, so a record keeps its expiry however late it is loaded.
    // They are read with strtoll, since a value such as 5000000000 does not fit 32 bits.
    if (format == 1) {
        bool pending = std::atoi(GetNextValue(line).c_str()) != 0;
        bool deleted = std::atoi(GetNextValue(line).c_str()) != 0;
        int64_t expiry = std::strtoll(GetNextValue(line).c_str(), nullptr, 10);
        int64_t soft = std::strtoll(GetNextValue(line).c_str(), nullptr, 10);
        int64_t revision = std::atoi(GetNextValue(line).c_str());
        if (childs && rules)
            m_loadingRecord = new CUrlCatParentWithChildsAndRules(key, ids.data(), count, expiry, soft, revision,
                                                                  pending, deleted);
        else if (childs)
            m_loadingRecord = new CUrlCatParentWithChilds(key, ids.data(), count, expiry, soft, revision, pending,
                                                          deleted);
        else if (rules)
            m_loadingRecord = new CUrlCatParentWithRules(key, ids.data(), count, expiry, soft, revision, pending,
                                                         deleted);
        else
            m_loadingRecord = new CUrlCatParent(key, ids.data(), count, expiry, soft, revision, pending, deleted);
    } else {
        // The TTL form carries the writer's pending and deleted flags before
        // the time-to-live; a preloaded record is neither.
        GetNextValue(line);
        GetNextValue(line);
        auto ttl = static_cast<uint32_t>(std::strtoul(GetNextValue(line).c_str(), nullptr, 10));
        if (childs && rules)
            m_loadingRecord = new CUrlCatParentWithChildsAndRules(key, ids.data(), count, ttl, false, false);
        else if (childs)
            m_loadingRecord = new CUrlCatParentWithChilds(key, ids.data(), count, ttl, false, false);
        else if (rules)
            m_loadingRecord = new CUrlCatParentWithRules(key, ids.data(), count, ttl, false, false);
        else
            m_loadingRecord = new CUrlCatParent(key, ids.data(), count, ttl, false, false);
    }
    // The unstored record stays in m_loadingRecord until the next parent line replaces it or
    // Inflate drops it.
    if (format == 2 && m_nChildLinesDue == 0 && m_nRuleLinesDue == 0)
        return; // such a line stands for nothing to store
    storeWhenComplete();
}

// ---- Save

void CRozIzuCache::Save(const char* path, const std::string& syncPoint, bool preloadedFormat, uint32_t ttl)
{
    // While saving, the record lock is held throughout and lookups read the
    // map without it; nobody waiting for the record lock holds the gate then,
    // so the gate can be taken again at the end.
    m_gateLock.Lock();
    drx::DRXScopedLock records(m_recordLock);
    m_bSaving = true;
    m_gateLock.Unlock();
    // Declared after the scoped record lock and so destroyed before it: the flag is cleared while
    // the record lock is still held. It also runs when Fail throws, so a failed save does not
    // leave the cache refusing insertions.
    struct SavingGuard {
        CRozIzuCache& cache;
        ~SavingGuard()
        {
            drx::DRXScopedLock gate(cache.m_gateLock);
            cache.m_bSaving = false;
        }
    } guard{*this};

    DrxTrace("CRozIzuCache::SaveCache() - Saving cache");
    if (!path || !*path)
        Fail("CRozIzuCache::Save() - Unable to save cache because cache file name has not been specified", 0);
    std::string target = path;
    // Everything is written under this name and reaches the real one in the last step, so a save
    // that fails before then leaves an older cache file as it was.
    std::string temporary = target + ".tmp";

    // A stale temporary file (or anything planted under its name) goes first,
    // so the new one is created, never followed or reused.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        Fail(drx::DRXSPrintf("CRozIzuCache::Save() - Unable to save cache because temp cache file %s is not accessable",
                             temporary.c_str()),
             0);
    drx::CFile file(true);
    try {
        // Opened for reading too, because DeflateEnd reads the member header back before masking
        // it.
        file._OpenFile(temporary, "w+b");
    } catch (const drx::CFile::CException&) {
        Fail(drx::DRXSPrintf("CRozIzuCache::Save() - Unable to save cache because temp cache file %s is not accessable",
                             temporary.c_str()),
             0);
    }
    FILE* stream = file.GetStream();

    std::string now = drx::CDateTime().GetCurrentGMTTime().Format("%Y-%m-%d %H:%M:%S");
    std::string header = drx::DRXSPrintf("%d,%s,%s,%s,\n", preloadedFormat ? 0 : 1, kVersion, now.c_str(),
                                         syncPoint.c_str());
    if (std::fwrite(header.data(), 1, header.size(), stream) != header.size())
        Fail(drx::DRXSPrintf("CRozIzuCache::Save() - Unable to save cache because cache file %s is not accessable",
                             temporary.c_str()),
             0);
    // The offset of the first body byte, to which DeflateEnd returns once the member is complete.
    long dataStart = std::ftell(stream);

    std::string error;
    if (!Deflate(stream, preloadedFormat, ttl, error))
        Fail(drx::DRXSPrintf("CRozIzuCache::Save() - Unable to save cache because Deflate failed (%s)", error.c_str()), 3);
    if (!DeflateEnd(stream, dataStart, error))
        Fail(drx::DRXSPrintf("CRozIzuCache::Save() - Unable to save cache because DeflateEnd failed (%s)",
                             error.c_str()),
             3);
    // The data is forced to disk before the rename, so the final name does not come to stand for
    // contents still unwritten. The result is judged after Close, so the file is closed before
    // Fail throws.
    bool written = std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
    file.Close();
    if (!written)
        Fail(drx::DRXSPrintf("CRozIzuCache::Save() - Unable to save cache because cache file %s is not accessable",
                             temporary.c_str()),
             0);
    try {
        drx::CFile().Rename(temporary, target);
    } catch (const drx::CFile::CException&) {
        Fail(drx::DRXSPrintf("CRozIzuCache::Save() - Unable to save cache because rename %s to %s failed",
                             temporary.c_str(), target.c_str()),
             0);
    }
    DrxTrace("CRozIzuCache::SaveCache() - Cache saved");
}

// Leaves m_zstream open when it succeeds, since DeflateEnd must still finish the member. When it
// fails it frees the stream itself, because DeflateEnd is then not called.
bool CRozIzuCache::Deflate(FILE* file, bool preloadedFormat, uint32_t ttl, std::string& error)
{
    error = "CRozIzuCache::Deflate: ";
    m_zstream = z_stream{};
    if (deflateInit2(&m_zstream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error += "failed to init deflate";
        return false;
    }
    // Least recently used first, so a load restores the order.
    std::vector<CRefCount<CUrlCatParent>> records = m_recency.Snapshot();
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        CUrlCatParent* r = it->get();
        if (r->IsPending())
            continue;
        CRefCount<CUrlCatParent> writable = Writable(*r);
        if (!writable)
            continue;
        if (!DeflateRecord(writable->ToStringExt(preloadedFormat, ttl), file, error)) {
            deflateEnd(&m_zstream);
            return false;
        }
    }
    return true;
}

// One sync flush per record keeps every record complete in what is written.
bool CRozIzuCache::DeflateRecord(const std::string& text, FILE* file, std::string& error)
{
    std::vector<unsigned char> out(kBlockSize);
    // zlib declares its input pointer without const but does not write through it.
    m_zstream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    m_zstream.avail_in = static_cast<uInt>(text.size());
    // A full output buffer means zlib may hold more, so the call is repeated until some space is
    // left over. Z_STREAM_ERROR is the one code treated as failure; a repeated call with nothing
    // left to do is harmless.
    do {
        m_zstream.next_out = out.data();
        m_zstream.avail_out = static_cast<uInt>(out.size());
        if (deflate(&m_zstream, Z_SYNC_FLUSH) == Z_STREAM_ERROR) {
            error = "CRozIzuCache::Save: deflate failed, Error -2";
            return false;
        }
        size_t produced = out.size() - m_zstream.avail_out;
        if (std::fwrite(out.data(), 1, produced, file) != produced) {
            error = "CRozIzuCache::Save: write failed";
            return false;
        }
    } while (m_zstream.avail_out == 0);
    return true;
}

// Finishes the member with its trailer, then masks the header in place. An empty cache gets a
// whole member as well, so the bytes read back below exist even when no record was written.
bool CRozIzuCache::DeflateEnd(FILE* file, long dataStart, std::string& error)
{
    error = "CRozIzuCache::DeflateEnd: ";
    std::vector<unsigned char> out(kBlockSize);
    m_zstream.next_in = nullptr;
    m_zstream.avail_in = 0;
    int rc = Z_OK;
    do {
        m_zstream.next_out = out.data();
        m_zstream.avail_out = static_cast<uInt>(out.size());
        rc = deflate(&m_zstream, Z_FINISH);
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&m_zstream);
            error += "deflate failed, Error -2";
            return false;
        }
        size_t produced = out.size() - m_zstream.avail_out;
        if (std::fwrite(out.data(), 1, produced, file) != produced) {
            deflateEnd(&m_zstream);
            error += "write failed";
            return false;
        }
    } while (m_zstream.avail_out == 0);
    deflateEnd(&m_zstream);

    unsigned char head[kMaskedBytes];
    // C requires a seek between writing and reading on one stream, so this one does more than move
    // the position. A negative offset comes from an ftell that failed in Save.
    if (dataStart < 0 || std::fseek(file, dataStart, SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, file) != sizeof head) {
        error += "cannot read back the member header";
        return false;
    }
    Mask(head, sizeof head);
    // The second seek goes back over the bytes just read and also allows the switch from reading
    // to writing.
    if (std::fseek(file, dataStart, SEEK_SET) != 0 || std::fwrite(head, 1, sizeof head, file) != sizeof head) {
        error += "cannot write the member header";
        return false;
    }
    return true;
}

} // namespace RAVOSDK
