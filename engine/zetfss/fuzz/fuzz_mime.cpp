// Mail arrives from anyone: the mail archive's whole walk over a message held in memory (every
// part's headers, names and decoded content), then the two rewrites the kit makes, each on a
// fresh disk copy of the message. The engine (coordinator, kit, virtual file system, file
// scanning) is started once, as the analysis system starts it; it needs the engine run folder,
// so the target runs under hx_private_run.
#include "FuzzInput.h"
#include "MimeEngine.h"
#include "MimePlace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The walks stop after this many parts, as a scan bounds its work on one message.
constexpr int kParts = 256;
constexpr std::uint32_t kLargestPart = 1u << 20;

fss_tool::Engine* g_engine = nullptr;
std::string* g_copy = nullptr;

const CMPArchiveClass* classOf(const CmpHandle* handle)
{
    return reinterpret_cast<const CMPArchiveClass*>(handle->object->klass);
}

void readPart(CmpHandle* handle)
{
    CMPArchive* part = handle->object;
    (void)fss_test::placeOf(part);
    // The names come as one block of NUL-ended texts, ended by an empty one.
    std::size_t names = 0;
    for (const char* name = CMPArchiveMIME_GetName(part); name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
        ++names;
    (void)names;
    for (int type = 0; type <= 4; ++type)
        (void)CMPArchiveMIME_GetContent(part, type);
    (void)CMPArchiveMIME_GetHeaderMsg(part);
    (void)CMPArchiveMIME_GetSize(part);
    (void)CMPArchiveMIME_GetSizeEst(g_engine->coordinator, part);
    (void)classOf(handle)->nameList(part);
}

// The archive's own walk: the parts and what the scan reads of each.
void walkArchive(FichComp* message)
{
    CmpHandle* handle = nullptr;
    int parts = 0;
    for (std::uint32_t r = FindFirstCmp(g_engine->coordinator, &handle, message, 0); r == 0 && parts < kParts;
         r = CMPArchiveMIME_FindNext(g_engine->coordinator, handle->object), ++parts)
        readPart(handle);
    if (handle != nullptr)
        FindCloseCmp(g_engine->coordinator, handle);
}

// The subsystem's walk: every member handed out as a file and read whole, which decodes it.
void walkMembers(FichComp* message)
{
    void* walk = nullptr;
    FSSWalkStatusRecord status{sizeof(FSSWalkStatusRecord), 0, 0};
    int parts = 0;
    std::vector<char> bytes;
    for (FichComp* member = FSSFindFirstPacked(g_engine->fss, message, &walk, &status);
         member != nullptr && parts < kParts; member = FSSFindNextPacked(g_engine->fss, walk, &status), ++parts) {
        const std::int32_t length = VFSFilelength(g_engine->vfs, member);
        if (length <= 0 || static_cast<std::uint32_t>(length) > kLargestPart)
            continue;
        bytes.resize(static_cast<std::size_t>(length));
        if (VFSSeek(g_engine->vfs, member, 0, 0) == 0)
            (void)VFSRead(g_engine->vfs, bytes.data(), 1, static_cast<std::uint32_t>(length), member);
    }
    if (walk != nullptr)
        FSSFindClosePacked(g_engine->fss, walk);
}

FichComp* freshCopy(const std::uint8_t* data, std::size_t size)
{
    engine_fuzz::writeInput(*g_copy, data, size);
    return VFSOpen(g_engine->vfs, "DIS", g_copy->c_str(), "r+b");
}

void rewrite(const std::uint8_t* data, std::size_t size)
{
    if (FichComp* file = freshCopy(data, size)) {
        const char* list[] = {"Subject", "[scanned] message", "X-Scanned", "yes", "MIME-Version", nullptr, nullptr};
        const char* const* pairs = list;
        (void)MIME_Replace_Headers(g_engine->fss, file, &pairs);
        VFSClose(g_engine->vfs, file);
    }
    if (FichComp* file = freshCopy(data, size)) {
        const char* list[] = {"charset", "us-ascii", nullptr};
        const char* const* pairs = list;
        (void)MIME_Insert_Alert(g_engine->fss, file, UINT32_MAX, "A part of this message was removed.", UINT32_MAX,
            0, "text/plain", &pairs);
        VFSClose(g_engine->vfs, file);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_engine = new fss_tool::Engine;
    if (!g_engine->start()) {
        std::fputs("fuzz_mime: the engine does not start\n", stderr);
        std::abort();
    }
    g_copy = new std::string(g_engine->folder + "/message.eml");
    // The engine's folder goes with it at exit.
    std::atexit([] { delete g_engine; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> block(data, data + size);
    std::uint32_t length = static_cast<std::uint32_t>(size);
    std::uint8_t none = 0;
    if (FichComp* message = VFSOpen(g_engine->vfs, "MEM", block.empty() ? &none : block.data(), &length)) {
        walkArchive(message);
        walkMembers(message);
        VFSClose(g_engine->vfs, message);
    }
    rewrite(data, size);
    return 0;
}
