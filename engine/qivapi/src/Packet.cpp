// The sample packet: an in-memory ZIP (deflate level 9) holding the detection report as
// "info.xml" and the item's content under its MD5 with ".smp".
#include "Internal.h"

#include "zetalloc.h"

#include <string>

namespace {

// Builds the packet for one item and hands it over as a Pmalloc block that the caller releases
// with Pfree. The exported function owns the archive handle and both outputs; fill adds the report
// first, then the content, and copies the finished archive out. A failure in fill may leave a
// block in the output, which the exported function then drops. Once the arguments have passed, a
// caller thus gets either a whole packet or a null pointer with length 0.
constexpr std::int32_t kZip = 1;
constexpr std::int32_t kOptionLevel = 1;

// The item's whole content, allocated; the positive answer of the seek is kept.
ZETRESULT readContent(QivapiInstance* instance, QivapiItem* item, void** content, std::int32_t* size)
{
    const ZetasTable& z = zetas();
    void* as = instance->analysisSystem;
    const auto seek = static_cast<std::int32_t>(z.VFS_Seek(as, item->file, 0, 0));
    if (seek < 0)
        return static_cast<ZETRESULT>(seek);
    const std::int32_t length = z.VFS_Filelength(as, item->file);
    if (length < 0)
        return ZET_E_FAIL;
    *content = Pmalloc(length > 0 ? static_cast<std::size_t>(length) : 1);
    // An empty file asks for 1 byte, so a null pointer here means no memory and not length 0.
    if (*content == nullptr)
        return ZET_E_NO_MEMORY;
    if (length > 0 && z.VFS_Read(as, *content, 1, static_cast<std::uint32_t>(length), item->file) == -1)
        return ZET_E_FAIL;
    *size = length;
    return static_cast<ZETRESULT>(seek);
}

ZETRESULT fill(QivapiInstance* instance, QivapiItem* item, const QIVAPI_DETECTION_INFO* info, void* archive,
               void** packet, std::uint32_t* length)
{
    const ZetfcmpTable& a = zetfcmp();
    xmlChar* report = nullptr;
    int reportLength = 0;
    ZETRESULT r = CreateXML(instance, item, info, &report, &reportLength);
    if (r == ZET_OK && a.ArchiveAddFile(archive, "info.xml", report, reportLength) != 0)
        r = ZET_E_PACKET_BUILD;
    DestroyXML(&report);
    char md5[33] = {};
    if (r == ZET_OK)
        r = Packet_GetMD5(instance, item, md5, sizeof md5);
    void* content = nullptr;
    std::int32_t size = 0;
    if (r == ZET_OK)
        r = readContent(instance, item, &content, &size);
    // r is reused for the archive steps, so the answer is kept here: a seek that gave 5 still
    // returns 5 after those steps have set r to ZET_OK.
    const ZETRESULT seek = r;
    if (static_cast<std::int32_t>(r) >= 0) {
        r = a.ArchiveAddFile(archive, (std::string(md5) + ".smp").c_str(), content, size) == 0 ? ZET_OK
                                                                                                  : ZET_E_PACKET_BUILD;
    }
    // readContent can fail after it has allocated, so the block is released here whatever the
    // result.
    Pfree(content);
    std::int32_t total = 0;
    if (r == ZET_OK && (a.ArchiveGetBufferSize(archive, &total) != 0 || total <= 0))
        r = ZET_E_PACKET_BUILD;
    if (r == ZET_OK) {
        *packet = Pmalloc(static_cast<std::size_t>(total));
        if (*packet == nullptr)
            r = ZET_E_NO_MEMORY;
        else if (a.ArchiveGetBuffer(archive, *packet, total) != 0)
            r = ZET_E_PACKET_BUILD;
    }
    if (r == ZET_OK) {
        *length = static_cast<std::uint32_t>(total);
        return seek;
    }
    return r;
}

} // namespace

QIVAPI_EXPORT ZETRESULT QIVAPI_INT_CreateSendPacket(QivapiInstance* instance, QivapiItem* item,
                                                    const QIVAPI_DETECTION_INFO* info, void** packet,
                                                    std::uint32_t* length)
{
    if (instance == nullptr || item == nullptr || info == nullptr || packet == nullptr || length == nullptr)
        return ZET_E_FAIL;
    *packet = nullptr;
    *length = 0;
    const ZetfcmpTable& a = zetfcmp();
    void* archive = nullptr;
    if (a.ArchiveCreate(&archive, kZip) != 0 || archive == nullptr)
        return ZET_E_PACKET_BUILD;
    a.ArchiveOptions(archive, kOptionLevel, 9);
    const ZETRESULT r = fill(instance, item, info, archive, packet, length);
    a.ArchiveClose(archive);
    // CreateXML gives ZET_W_NOT_SUPPORTED when no report is to be made, so it is tested by value
    // beside the sign. A positive seek answer passes both tests and keeps its packet.
    if (static_cast<std::int32_t>(r) < 0 || r == ZET_W_NOT_SUPPORTED) {
        Pfree(*packet);
        *packet = nullptr;
        *length = 0;
    }
    return r;
}
