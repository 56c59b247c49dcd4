// The extended detection-name query: the signature sets in force name their own
// detections (not cached, since an update may rename them); names already known
// come from the process-wide cache, the others are asked from the
// extended-query service in batches of at most 300 distinct identifiers and
// cached. The service's answer is an enciphered archive whose first member is
// the XML naming them. Answers stop at 16 MiB.
#include "HttpClient.h"
#include "LocalNames.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::uint32_t kBatch = 300;
constexpr std::uint32_t kMaxAnswer = 16u * 1024u * 1024u;
constexpr char kBoundary[] = "AaB03x";
constexpr long kTimeoutSeconds = 2;
constexpr long kConnectTimeoutSeconds = 6;

struct Pending {
    std::uint32_t id;
    std::uint32_t entry;
};

std::string requestXml(const std::uint32_t* ids, std::uint32_t count)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><IExtendedQuery>";
    xml.reserve(513 + 128 * static_cast<std::size_t>(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        xml += "<Malware><IDDetection>";
        xml += std::to_string(ids[i]);
        xml += "</IDDetection><QUERYINFO>2</QUERYINFO></Malware>";
    }
    return xml + "</IExtendedQuery>";
}

std::string envelope(const std::string& xml)
{
    return std::string("--") + kBoundary + "\r\n" + "Content-disposition: form-data; name=\"solicitudXML\"\r\n\r\n" + xml
        + "\r\n--" + kBoundary + "--\r\n";
}

// The answer's first packed member, read whole; empty with false on any failure.
bool firstMember(void* as, HttpBody& body, std::string& member)
{
    const ZetasTable& z = zetas();
    std::uint32_t size = body.length;
    void* archive = z.VFS_Open(as, "MEM", body.data, &size);
    if (archive == nullptr)
        return false;
    FSSWalkStatus status{sizeof(FSSWalkStatus), 0, 0};
    void* walk = nullptr;
    void* first = z.FSS_FindFirstPacked(as, archive, &walk, &status);
    bool read = false;
    if (first != nullptr && status.state != FSS_STATE_END && status.state != FSS_STATE_UNOPENABLE
        && status.state != FSS_STATE_UNREADABLE && status.state != FSS_STATE_ENCRYPTED) {
        const std::int32_t length = z.VFS_Filelength(as, first);
        if (length >= 0 && static_cast<std::uint32_t>(length) <= kMaxAnswer && z.VFS_Seek(as, first, 0, 0) == 0) {
            member.resize(static_cast<std::size_t>(length));
            read = length == 0
                || z.VFS_Read(as, member.data(), 1, static_cast<std::uint32_t>(length), first) == length;
        }
    }
    if (walk != nullptr)
        z.FSS_FindClosePacked(as, walk);
    z.VFS_Close(as, archive);
    return read;
}

// The walk of one pass: names from the sets and the cache, and the distinct
// identifiers still unknown with the entries waiting for them. Stops after the
// batch's last identifier; next is where the following pass starts.
std::uint32_t walkEntries(const LocalNames& local, QIVAPI_CLID_INFO_IEXM* query, std::uint32_t start,
                          std::vector<Pending>& pending, std::vector<std::uint32_t>& ask)
{
    std::unordered_set<std::uint32_t> asked;
    std::uint32_t i = start;
    for (; i < query->NumIEXM; ++i) {
        QIVAPI_IEXM& entry = query->Entries[i];
        // A copy: the entries are packed, so the field may not be aligned.
        const std::uint32_t id = entry.DetectionId;
        if (local.name(id, entry.MalwareName, sizeof entry.MalwareName)
            || cachedName(id, entry.MalwareName, sizeof entry.MalwareName))
            continue;
        if (asked.insert(id).second) {
            if (ask.size() == kBatch)
                break;
            ask.push_back(id);
        }
        pending.push_back({id, i});
    }
    return i;
}

} // namespace

// libcurl's write sink for the answer: a piece that cannot be kept discards
// the whole answer, and the short count ends the transfer.
QIVAPI_EXPORT std::size_t AllocIEXMResponse(const char* piece, std::size_t size, std::size_t count, void* context)
{
    auto* body = static_cast<HttpBody*>(context);
    const std::size_t bytes = size * count;
    return body->append(piece, bytes) ? bytes : 0;
}

QIVAPI_EXPORT ZETRESULT IEXMQueryInternal(QivapiInstance* instance, const std::uint32_t* ids, std::uint32_t count)
{
    const std::string body = envelope(requestXml(ids, count));
    HttpHandle http;
    if (!http)
        return ZET_E_FAIL;
    enterGeneralLock();
    const QIVAPI_CONFIG* config = CONFIG_Get();
    const HttpProxy proxy = HttpProxy::fromNetConfig(config->netConfig);
    const std::string url(config->iexmUrl, ::strnlen(config->iexmUrl, sizeof config->iexmUrl));
    leaveGeneralLock();

    char length[32];
    std::snprintf(length, sizeof length, "Content-Length: %d", static_cast<int>(body.size()));
    const std::string type = std::string("Content-Type: multipart/form-data; boundary=") + kBoundary;
    // "Expect:" with no value keeps libcurl from holding a larger body back for a
    // "100 Continue" that a plain HTTP/1.0 service never sends.
    const bool headers = http.addHeader(length) && http.addHeader("User-Agent: Tivor Qivapi")
        && http.addHeader(type.c_str()) && http.addHeader("Accept: */*") && http.addHeader("Expect:");
    if (!headers)
        return ZET_E_FAIL;
    http.applyProxy(proxy);
    HttpBody answer(kMaxAnswer);
    http.set(kOptUrl, url.c_str());
    http.set(kOptPost, 1L);
    http.useHeaders();
    http.set(kOptPostFieldSize, static_cast<long>(body.size()));
    http.set(kOptPostFields, body.data());
    http.set(kOptNoSignal, 1L);
    http.set(kOptTimeout, kTimeoutSeconds);
    http.set(kOptConnectTimeout, kConnectTimeoutSeconds);
    http.set(kOptWriteFunction, reinterpret_cast<const void*>(static_cast<HttpWriteFunction>(&AllocIEXMResponse)));
    http.set(kOptWriteData, &answer);
    http.perform();
    // The status is not looked at: whatever arrived must decipher and unpack.
    if (answer.failed || answer.length == 0)
        return ZET_E_FAIL;
    const ZETRESULT decrypted = CRYPT_Decrypt(instance->crypt, answer.data, answer.length);
    if (decrypted != ZET_OK)
        return decrypted;
    std::string member;
    if (!firstMember(instance->analysisSystem, answer, member))
        return ZET_E_FAIL;
    return XML_ParseIEXM(instance, member.data(), static_cast<std::uint32_t>(member.size()));
}

QIVAPI_EXPORT ZETRESULT IEXMQuery(QivapiInstance* instance, QIVAPI_CLID_INFO_IEXM* query)
{
    const LocalNames local(instance->folder);
    std::uint32_t next = 0;
    while (next < query->NumIEXM) {
        std::vector<Pending> pending;
        std::vector<std::uint32_t> ask;
        next = walkEntries(local, query, next, pending, ask);
        if (ask.empty())
            continue;
        const ZETRESULT result = IEXMQueryInternal(instance, ask.data(), static_cast<std::uint32_t>(ask.size()));
        if (result != ZET_OK)
            return result;
        for (const Pending& p : pending) {
            QIVAPI_IEXM& entry = query->Entries[p.entry];
            cachedName(p.id, entry.MalwareName, sizeof entry.MalwareName);
        }
    }
    return ZET_OK;
}
