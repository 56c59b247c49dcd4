// Optimized files: an engine file's body followed by the 276-byte footer that names its
// type, kinds and date and carries the body's CRC-32.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetplat.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(OPTIMIZED_FOOTER) == OPTIMIZED_FOOTER_SIZE, "optimized footer: 276 bytes");

namespace {

constexpr char kFooterText[] = "-- Tivor Optimized File --";
constexpr uint8_t kFill = 0xE0;

struct KindExtension {
    uint32_t kind;
    const char* extension;
};

// In precedence order: a set takes the extension of the first of its bits listed here.
constexpr KindExtension kExtensions[] = {
    {OPTIMIZED_KIND_MNGR, ".MNGR"},
    {OPTIMIZED_KIND_UTIL, ".UTIL"},
    {OPTIMIZED_KIND_CODE, ".CODE"},
    {OPTIMIZED_KIND_DAT, ".DAT"},
    {OPTIMIZED_KIND_SIG, ".SIG"},
    {OPTIMIZED_KIND_ACT, ".ACT"},
    {OPTIMIZED_KIND_PROT, ".PROT"},
    {OPTIMIZED_KIND_PEV, ".PEV"},
    {OPTIMIZED_KIND_SCS, ".SCS"},
    {OPTIMIZED_KIND_STR, ".STR"},
};

class DiskFile {
public:
    explicit DiskFile(const char* path) { opened_ = COORD_BASDISK_Open(path, "rb", &stream_) == ZET_OK; }
    ~DiskFile()
    {
        if (opened_)
            COORD_BASDISK_Close(stream_);
    }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    bool opened() const { return opened_; }
    COORD_DISK_STREAM* stream() const { return stream_; }

private:
    COORD_DISK_STREAM* stream_ = nullptr;
    bool opened_ = false;
};

ZETRESULT readFooter(COORD_DISK_STREAM* stream, OPTIMIZED_FOOTER* footer, uint64_t* length)
{
    if (COORD_BASDISK_Filelength(stream, length) != ZET_OK || *length < OPTIMIZED_FOOTER_SIZE)
        return ZET_E_ACCESS_DENIED;
    if (COORD_BASDISK_Seek(stream, static_cast<uint64_t>(-static_cast<int64_t>(OPTIMIZED_FOOTER_SIZE)), SEEK_END)
            != ZET_OK
        || COORD_BASDISK_Read(footer, OPTIMIZED_FOOTER_SIZE, 1, stream, nullptr) != ZET_OK
        || footer->mark != OPTIMIZED_FOOTER_MARK)
        return ZET_E_ACCESS_DENIED;
    return ZET_OK;
}

// Reads `size` bytes from the start; the caller owns the buffer (Pfree).
ZETRESULT readBody(COORD_DISK_STREAM* stream, uint64_t size, void** body)
{
    if (size > UINT32_MAX - 4)
        return ZET_E_NO_MEMORY;
    void* buffer = Pmalloc(static_cast<size_t>(size == 0 ? 1 : size));
    if (buffer == nullptr)
        return ZET_E_NO_MEMORY;
    ZETRESULT r = COORD_BASDISK_Seek(stream, 0, SEEK_SET);
    if (r == ZET_OK && size != 0)
        r = COORD_BASDISK_Read(buffer, size, 1, stream, nullptr);
    if (r != ZET_OK) {
        Pfree(buffer);
        return r;
    }
    *body = buffer;
    return ZET_OK;
}

void buildFooter(OPTIMIZED_FOOTER* footer, uint32_t fileType, uint32_t kinds, uint32_t date, uint32_t crc)
{
    std::memset(footer, kFill, sizeof *footer);
    footer->mark = OPTIMIZED_FOOTER_MARK;
    footer->fileType = fileType;
    footer->kinds = kinds;
    footer->date = date;
    footer->crc = crc;
    footer->text[0] = 0;
    std::memcpy(footer->text + 1, kFooterText, sizeof kFooterText - 1);
    footer->text[sizeof footer->text - 1] = 0;
}

} // namespace

extern "C" {

ZETRESULT OPTIMIZED_GetFooter(const char* path, OPTIMIZED_FOOTER* footer)
{
    if (path == nullptr || footer == nullptr)
        return ZET_E_INVALID_PARAMETER;
    DiskFile file(path);
    if (!file.opened())
        return ZET_E_ACCESS_DENIED;
    uint64_t length = 0;
    return readFooter(file.stream(), footer, &length);
}

ZETRESULT OPTIMIZED_CheckIntegrity(const char* path)
{
    if (path == nullptr)
        return ZET_E_INVALID_PARAMETER;
    DiskFile file(path);
    if (!file.opened())
        return ZET_E_ACCESS_DENIED;
    OPTIMIZED_FOOTER footer;
    uint64_t length = 0;
    ZETRESULT r = readFooter(file.stream(), &footer, &length);
    if (r != ZET_OK)
        return r;
    const uint64_t size = length - OPTIMIZED_FOOTER_SIZE;
    void* body = nullptr;
    r = readBody(file.stream(), size, &body);
    if (r != ZET_OK)
        return r;
    const uint32_t crc = CRC32_Mem3K(body, static_cast<uint32_t>(size), 0);
    Pfree(body);
    return crc == footer.crc ? ZET_OK : ZET_E_INTEGRITY;
}

ZETRESULT OPTIMIZED_GetBodyContent(const char* path, uint32_t footerSize, void** body, uint32_t* size)
{
    if (path == nullptr || body == nullptr || size == nullptr)
        return ZET_E_INVALID_PARAMETER;
    DiskFile file(path);
    if (!file.opened())
        return ZET_E_ACCESS_DENIED;
    uint64_t length = 0;
    if (COORD_BASDISK_Filelength(file.stream(), &length) != ZET_OK || length < footerSize)
        return ZET_E_ACCESS_DENIED;
    const uint64_t bodySize = length - footerSize;
    const ZETRESULT r = readBody(file.stream(), bodySize, body);
    if (r == ZET_OK)
        *size = static_cast<uint32_t>(bodySize);
    return r;
}

void OPTIMIZED_ReleaseBodyContent(void* body)
{
    if (body != nullptr)
        Pfree(body);
}

ZETRESULT OPTIMIZED_GetBodySize(const char* path, uint32_t* size)
{
    if (path == nullptr || size == nullptr)
        return ZET_E_INVALID_PARAMETER;
    DiskFile file(path);
    if (!file.opened())
        return ZET_E_ACCESS_DENIED;
    uint64_t length = 0;
    if (COORD_BASDISK_Filelength(file.stream(), &length) != ZET_OK)
        return ZET_E_FAIL;
    *size = length > OPTIMIZED_FOOTER_SIZE ? static_cast<uint32_t>(length - OPTIMIZED_FOOTER_SIZE) : 0;
    return ZET_OK;
}

// Written whole or not at all: a torn file would fail its CRC, the integrity clean-up would
// delete it and nothing would fetch it again. The new bytes go to a temporary file in the
// same folder, reach the disk, and then replace the name in one rename.
ZETRESULT OPTIMIZED_StoreFile(
    const void* body, uint32_t size, const OPTIMIZED_ENTRY* entry, uint32_t date, uint32_t kinds)
{
    if ((body == nullptr && size != 0) || entry == nullptr || entry->path == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // A leading dot keeps a leftover of a crash out of the magic's searches ("0x%08X.*").
    const std::string path(entry->path);
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string temporary = path.substr(0, nameStart) + "." + path.substr(nameStart) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return ZET_E_INVALID_HANDLE;
    OPTIMIZED_FOOTER footer;
    buildFooter(&footer, entry->fileType, kinds, date, CRC32_Mem3K(body, size, 0));
    ZETRESULT r = ZET_OK;
    if (WriteWhole(fd, body, size) == 0 || WriteWhole(fd, &footer, sizeof footer) == 0)
        r = ZET_W_SHORT_WRITE;
    // Engine files are the root engine's alone, as provisioning lays them down: an update
    // that replaces one must not open it to other users.
    if (r == ZET_OK && (fchmod(fd, 0600) != 0 || fsync(fd) != 0))
        r = ZET_E_FAIL;
    if (::close(fd) != 0 && r == ZET_OK)
        r = ZET_E_FAIL;
    if (r == ZET_OK && std::rename(temporary.c_str(), entry->path) != 0)
        r = ZET_E_FAIL;
    if (r != ZET_OK)
        ::unlink(temporary.c_str());
    return r;
}

ZETRESULT OPTIMIZED_TypeToFileExtension(uint32_t kinds, char* extension)
{
    if (extension == nullptr)
        return ZET_E_INVALID_PARAMETER;
    for (const KindExtension& e : kExtensions) {
        if (kinds & e.kind) {
            std::snprintf(extension, OPTIMIZED_EXTENSION_SIZE, "%s", e.extension);
            return ZET_OK;
        }
    }
    return ZET_W_UNKNOWN_TYPE;
}

} // extern "C"
