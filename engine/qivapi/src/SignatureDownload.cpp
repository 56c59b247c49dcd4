// The transfers of the cloud run: the catalog (its address first, then the packed
// document), whole signature files and patches, each checked against the catalog's
// MD5. Names that come from the server become paths, so each must be a plain file
// name before anything is written.
#include "SignatureUpdate.h"

#include "zetplat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef HX_BSPATCH
#define HX_BSPATCH "/usr/bin/bspatch"
#endif

namespace {

constexpr char kNotFound[] = "File not found.";

// A response as the pass-through handed it over, read in place: a set of many MiB is not
// copied once more before it is written.
struct Body {
    Body() = default;
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    ~Body() { Qivapi_FreeHTTPRequest(&request); }

    std::string_view bytes() const
    {
        return request.ResponseBody == nullptr
            ? std::string_view()
            : std::string_view(static_cast<const char*>(request.ResponseBody), request.ResponseSize);
    }

    QIVAPI_HTTP_REQUEST request{};
};

// A GET through the pass-through, on the run's handle, with the engine's network record and
// the caller's progress callback. A record never configured means "no proxy".
ZETRESULT httpGet(const UpdateRun* run, const char* url, Body* body)
{
    std::uint8_t net[kNetConfigSize];
    std::memcpy(net, CONFIG_Get()->netConfig, sizeof net);
    std::uint32_t declared = 0;
    std::memcpy(&declared, net, sizeof declared);
    if (declared == 0) {
        declared = kNetConfigSize;
        std::memcpy(net, &declared, sizeof declared);
    }
    QIVAPI_HTTP_REQUEST& request = body->request;
    request.Url = url;
    request.ProgressCallback = run->record->ProgressCallback;
    request.CallbackContext = run->record->CallbackArgs;
    return run->http->request(reinterpret_cast<INFO_NET_CONFIG*>(net), &request);
}

bool contains(std::string_view text, const char* needle)
{
    return text.find(needle) != std::string::npos;
}

// Creates or empties a private file of the download folder, open for writing; -1 on failure.
int openPrivate(const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A full file system is told apart from other failures: the user can free space, and
// waiting for the next update would not help.
ZETRESULT writeFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? ZET_E_DISK_FULL : ZET_E_FAIL;
}

// Creates or replaces a private file of the download folder; 0 or the write's failure.
ZETRESULT writeFile(const char* path, const char* data, std::size_t size)
{
    const int fd = openPrivate(path);
    if (fd < 0)
        return writeFailure(errno);
    const bool written = writeWhole(fd, data, size);
    const int error = written ? 0 : errno;
    if (::close(fd) != 0)
        return writeFailure(error != 0 ? error : errno);
    return written ? ZET_OK : writeFailure(error);
}

// Hands the first packed member of a file and its length to `use`; false when there is no
// member, it is empty or `use` fails.
template <typename Use> bool withFirstMember(QivapiInstance* instance, const char* path, const char* mode, Use use)
{
    const ZetasTable& z = zetas();
    void* as = instance->analysisSystem;
    void* file = z.VFS_Open(as, "DIS", path, mode);
    if (file == nullptr)
        return false;
    bool used = false;
    FSSWalkStatus status{sizeof(FSSWalkStatus), 0, 0};
    void* walk = nullptr;
    void* member = z.FSS_FindFirstPacked(as, file, &walk, &status);
    if (member != nullptr) {
        const std::int32_t length = z.VFS_Filelength(as, member);
        used
            = length > 0 && z.VFS_Seek(as, member, 0, 0) == 0 && use(z, as, member, static_cast<std::uint32_t>(length));
    }
    if (walk != nullptr)
        z.FSS_FindClosePacked(as, walk);
    z.VFS_Close(as, file);
    return used;
}

// The first packed member of a file, read whole.
bool firstMember(QivapiInstance* instance, const char* path, const char* mode, std::vector<char>* bytes)
{
    return withFirstMember(
        instance, path, mode, [bytes](const ZetasTable& z, void* as, void* member, std::uint32_t length) {
            bytes->resize(length);
            return z.VFS_Read(as, bytes->data(), 1, length, member) == static_cast<std::int32_t>(length);
        });
}

// Pieces of a member on their way to its file: a set of many MiB needs no buffer of its size
// and no fresh pages for one.
constexpr std::uint32_t kMemberPiece = 1024 * 1024;

// The first packed member of a file, written to a private file piece by piece: 0, or
// ZET_E_FAIL when there is none, it is empty or it cannot be read or written completely
// (ZET_E_DISK_FULL when the writes found no space).
ZETRESULT unpackFirstMember(QivapiInstance* instance, const char* path, const char* mode, const char* out)
{
    int writeError = 0;
    const bool unpacked = withFirstMember(
        instance, path, mode, [out, &writeError](const ZetasTable& z, void* as, void* member, std::uint32_t length) {
            const int fd = openPrivate(out);
            if (fd < 0)
                return false;
            std::vector<char> piece(std::min(length, kMemberPiece));
            bool copied = true;
            for (std::uint32_t left = length; copied && left != 0;) {
                const std::uint32_t want = std::min(left, kMemberPiece);
                copied = z.VFS_Read(as, piece.data(), 1, want, member) == static_cast<std::int32_t>(want);
                if (copied && !writeWhole(fd, piece.data(), want)) {
                    writeError = errno;
                    copied = false;
                }
                left -= want;
            }
            if (::close(fd) != 0) {
                writeError = writeError != 0 ? writeError : errno;
                return false;
            }
            return copied;
        });
    return unpacked ? ZET_OK : writeFailure(writeError);
}

} // namespace

ZETRESULT DownloadCatalog(UpdateRun* run)
{
    if (run == nullptr || run->instance == nullptr || run->record == nullptr
        || ::strnlen(run->record->DestinationPath, QIVAPI_PATH_SIZE) >= QIVAPI_PATH_SIZE)
        return ZET_E_FAIL;
    const QIVAPI_CONFIG* config = CONFIG_Get();
    // The set in force goes with the question, so that the service can answer that it is
    // current instead of sending the catalog of a set the engine already has.
    char date[kDateText + 1];
    char hour[kHourText + 1];
    NewestStamp(run->current != nullptr && run->current->Loaded != 0 ? run->current : nullptr, date, hour);
    char query[QIVAPI_PATH_SIZE + 1];
    const int length = std::snprintf(query, sizeof query, "%s?idSolucion=%ld&Version=%ld&fecha=%s&hora=%s",
                                     config->catalogUrl, static_cast<long>(config->productId),
                                     static_cast<long>(config->versionId), date, hour);
    if (length < 0 || length > static_cast<int>(QIVAPI_PATH_SIZE))
        return ZET_E_FAIL;
    Body address;
    if (const ZETRESULT r = httpGet(run, query, &address); r != ZET_OK)
        return r;
    // A secure address is taken as well: the pass-through verifies its peer.
    const std::string url(address.bytes());
    if (url.size() < 6 || url.size() > QIVAPI_PATH_SIZE || url.find('\0') != std::string::npos
        || (url.compare(0, 5, "http:") != 0 && url.compare(0, 6, "https:") != 0))
        return ZET_E_FAIL;
    const std::size_t slash = url.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return ZET_E_FAIL;
    const std::string name = url.substr(slash + 1);
    char path[QIVAPI_PATH_SIZE + 1];
    if (!IsSafeUpdateName(name.c_str()) || !joinPath(path, run->downloadFolder, name.c_str()))
        return ZET_E_FAIL;
    Body packed;
    if (const ZETRESULT r = httpGet(run, url.c_str(), &packed); r != ZET_OK)
        return r;
    if (contains(packed.bytes(), kNotFound))
        return ZET_OK;
    if (const ZETRESULT written = writeFile(path, packed.bytes().data(), packed.bytes().size()); written != ZET_OK)
        return written;
    std::vector<char> document;
    ZETRESULT parsed = ZET_E_FAIL;
    if (firstMember(run->instance, path, "r", &document) && run->instance->xml != nullptr)
        parsed = XML_ParseCatalog(run->instance, document.data(), static_cast<std::uint32_t>(document.size()),
                                  processCatalog());
    if (parsed != ZET_OK) {
        RemoveFile(path);
        return ZET_E_FAIL;
    }
    return ZET_OK;
}

ZETRESULT DownloadFile(UpdateRun* run, const char* url, const char* name, const char* md5, int unpack)
{
    char address[QIVAPI_PATH_SIZE + 1];
    char saved[QIVAPI_PATH_SIZE + 1];
    const int length = std::snprintf(address, sizeof address, "%s%s", url, name);
    if (!IsSafeUpdateName(name) || length < 0 || length > static_cast<int>(QIVAPI_PATH_SIZE)
        || !joinPath(saved, run->downloadFolder, name))
        return ZET_E_FAIL;
    Body body;
    if (const ZETRESULT r = httpGet(run, address, &body); r != ZET_OK)
        return r;
    if (contains(body.bytes(), kNotFound))
        return QIVAPI_E_REMOTE_FILE_NOT_FOUND;
    // A short write (a full disk) leaves a cut file that must not be read as the answer.
    if (const ZETRESULT written = writeFile(saved, body.bytes().data(), body.bytes().size()); written != ZET_OK) {
        RemoveFile(saved);
        return written;
    }
    if (unpack == 0) {
        if (!CheckMD5File(run->instance, saved, md5)) {
            RemoveFile(saved);
            return ZET_E_FAIL;
        }
        return ZET_OK;
    }
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return ZET_E_FAIL;
    std::string unpacked(saved, std::strlen(saved) - std::strlen(dot));
    unpacked += ".sig";
    if (const ZETRESULT r = unpackFirstMember(run->instance, saved, "rb", unpacked.c_str()); r != ZET_OK) {
        RemoveFile(unpacked.c_str());
        return r;
    }
    if (!CheckMD5File(run->instance, unpacked.c_str(), md5)) {
        RemoveFile(unpacked.c_str());
        RemoveFile(saved);
        return ZET_E_FAIL;
    }
    RemoveFile(saved);
    return ZET_OK;
}

bool GetMD5FromFile(QivapiInstance* instance, const char* path, char* out)
{
    const ZetasTable& z = zetas();
    void* file = z.VFS_Open(instance->analysisSystem, "DIS", path, "rb");
    if (file == nullptr)
        return false;
    unsigned char digest[16] = {};
    const bool got
        = z.VFS_GetInfoString(instance->analysisSystem, file, 18, reinterpret_cast<char*>(digest), sizeof digest) == 0;
    z.VFS_Close(instance->analysisSystem, file);
    if (!got)
        return false;
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return true;
}

bool CheckMD5File(QivapiInstance* instance, const char* path, const char* md5)
{
    char digest[2 * 16 + 1];
    if (!GetMD5FromFile(instance, path, digest))
        return false;
    if (::strcasecmp(digest, md5) == 0)
        return true;
    RemoveFile(path);
    return false;
}

ZETRESULT ApplyPatch(const char* oldFile, const char* newFile, const char* patchFile)
{
    char program[] = HX_BSPATCH;
    std::string from = oldFile;
    std::string to = newFile;
    std::string patch = patchFile;
    char* const argv[] = {program, from.data(), to.data(), patch.data(), nullptr};
    return ExecuteProgram(program, argv) < 0 ? ZET_E_FAIL : ZET_OK;
}
