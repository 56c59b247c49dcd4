// Plug-in images come from signature packages that arrive over the network: the header check,
// the mapping as data, and the header, section, import, export and relocation walks over the
// mapped bytes. Images are loaded without resolving their imports, so no entry point ever runs.
#include "PeFormat.h"
#include "ResultCodes.h"
#include "zetalloc.h"
#include "zetutil.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace zetutil::pe;

PELOAD_CONTEXT* g_context = nullptr;

// The walks read a bounded number of entries, as a scanner looking at one image does.
constexpr std::uint32_t kEntries = 512;

// The mapped bytes: the helpers take no length, so every read the walk makes is checked here
// first, the way the loader checks an image record before it hands it to them.
struct Mapped {
    const unsigned char* bytes;
    std::uint32_t size;

    bool holds(std::uint32_t offset, std::uint32_t length) const
    {
        return offset <= size && length <= size - offset;
    }
    std::uint32_t word(std::uint32_t offset) const
    {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
};

// The file offset of rva, with the bytes from there that the image's sections vouch for.
bool seek(const Mapped& image, const NtHeaders32* nt, std::uint32_t rva, std::uint32_t length, std::uint32_t* offset)
{
    const std::uint32_t window = PE_SeekDeRVAEx(firstSection(nt), nt, rva, offset);
    return window != 0 && image.holds(*offset, length);
}

void walkText(const Mapped& image, const NtHeaders32* nt, std::uint32_t rva)
{
    std::uint32_t offset = 0;
    if (seek(image, nt, rva, 1, &offset))
        (void)strnlen(reinterpret_cast<const char*>(image.bytes + offset), image.size - offset);
}

void walkExports(const Mapped& image, const NtHeaders32* nt, const void* handle)
{
    std::uint32_t size = 0;
    const auto* at = static_cast<const unsigned char*>(PE_ImageDirectoryEntryToData(handle, 0, kDirectoryExport, &size, 0));
    if (at == nullptr || at < image.bytes || !image.holds(static_cast<std::uint32_t>(at - image.bytes), sizeof(ExportDirectory)))
        return;
    ExportDirectory exports;
    std::memcpy(&exports, at, sizeof exports);
    walkText(image, nt, exports.Name);
    const std::uint32_t names = std::min(exports.NumberOfNames, kEntries);
    for (std::uint32_t i = 0; i < names; ++i) {
        std::uint32_t offset = 0;
        if (!seek(image, nt, exports.AddressOfNames + 4 * i, 4, &offset))
            break;
        walkText(image, nt, image.word(offset));
    }
    const std::uint32_t functions = std::min(exports.NumberOfFunctions, kEntries);
    for (std::uint32_t i = 0; i < functions; ++i) {
        std::uint32_t offset = 0;
        if (!seek(image, nt, exports.AddressOfFunctions + 4 * i, 4, &offset))
            break;
        (void)PE_SectionTableFromVirtualAddress(nt, handle, image.word(offset));
    }
}

void walkImports(const Mapped& image, const NtHeaders32* nt, const void* handle)
{
    std::uint32_t size = 0;
    const auto* at = static_cast<const unsigned char*>(PE_ImageDirectoryEntryToData(handle, 0, kDirectoryImport, &size, 0));
    if (at == nullptr || at < image.bytes)
        return;
    std::uint32_t offset = static_cast<std::uint32_t>(at - image.bytes);
    for (std::uint32_t n = 0; n < kEntries && image.holds(offset, sizeof(ImportDescriptor)); ++n) {
        ImportDescriptor d;
        std::memcpy(&d, image.bytes + offset, sizeof d);
        if (d.FirstThunk == 0)
            break;
        walkText(image, nt, d.Name);
        const std::uint32_t lookup = d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk;
        for (std::uint32_t i = 0; i < kEntries; ++i) {
            std::uint32_t thunkOffset = 0;
            if (!seek(image, nt, lookup + 4 * i, 4, &thunkOffset))
                break;
            const std::uint32_t thunk = image.word(thunkOffset);
            if (thunk == 0)
                break;
            if ((thunk & 0x80000000u) == 0)
                walkText(image, nt, thunk + 2);
        }
        offset += sizeof(ImportDescriptor);
    }
}

void walkRelocations(const Mapped& image, const NtHeaders32* nt, const void* handle)
{
    std::uint32_t size = 0;
    const auto* at = static_cast<const unsigned char*>(PE_ImageDirectoryEntryToData(handle, 0, kDirectoryBaseReloc, &size, 0));
    if (at == nullptr || at < image.bytes)
        return;
    std::uint32_t offset = static_cast<std::uint32_t>(at - image.bytes);
    for (std::uint32_t n = 0; n < kEntries && image.holds(offset, sizeof(RelocationBlock)); ++n) {
        RelocationBlock block;
        std::memcpy(&block, image.bytes + offset, sizeof block);
        if (block.SizeOfBlock < sizeof block || !image.holds(offset, block.SizeOfBlock))
            break;
        const std::uint32_t entries = std::min<std::uint32_t>((block.SizeOfBlock - sizeof block) / 2, kEntries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::uint16_t entry = 0;
            std::memcpy(&entry, image.bytes + offset + sizeof block + 2 * i, sizeof entry);
            std::uint32_t index = 0;
            (void)PE_SeccionDeRVAEx(firstSection(nt), nt, block.VirtualAddress + (entry & 0x0FFFu), &index);
        }
        offset += block.SizeOfBlock;
    }
}

// The headers and the section table, when they lie inside the bytes.
const NtHeaders32* headersOf(const Mapped& image, const void* handle)
{
    if (!image.holds(0, kDosNtOffset + 4))
        return nullptr;
    const std::uint32_t offset = image.word(kDosNtOffset);
    if (!image.holds(offset, sizeof(NtHeaders32)))
        return nullptr;
    const auto* nt = static_cast<const NtHeaders32*>(PE_ImageNtHeader(handle, 0));
    if (nt == nullptr)
        return nullptr;
    const std::uint64_t tableEnd = offset + 24ull + nt->File.SizeOfOptionalHeader
        + static_cast<std::uint64_t>(nt->File.NumberOfSections) * sizeof(SectionHeader);
    return tableEnd <= image.size ? nt : nullptr;
}

void walkMapped(const std::uint8_t* data, std::size_t size)
{
    const PELOAD_IMAGE record{data, static_cast<std::uint32_t>(size)};
    void* handle = nullptr;
    if (PeloadMapImageFileAsData(&record, &handle) != ZET_OK)
        return;
    // A data mapping is the copy's address with bit 0 set.
    const Mapped image{static_cast<const unsigned char*>(handle) - 1, static_cast<std::uint32_t>(size)};
    if (const NtHeaders32* nt = headersOf(image, handle)) {
        (void)PE_VerifyImageHeader(nt, firstSection(nt));
        (void)PE_SeccionDeRVA(firstSection(nt), nt->File.NumberOfSections, nt->Optional.AddressOfEntryPoint);
        (void)PE_SeekDeRVA(firstSection(nt), nt->File.NumberOfSections, nt->Optional.AddressOfEntryPoint);
        if (nt->Optional.Magic == kMagicPe32) {
            walkExports(image, nt, handle);
            walkImports(image, nt, handle);
            walkRelocations(image, nt, handle);
        }
    }
    Pfree(static_cast<char*>(handle) - 1);
}

// The loader's own checked paths: a data load (named by its export directory) and an image
// mapped and relocated without its imports.
void load(const std::uint8_t* data, std::size_t size)
{
    const PELOAD_IMAGE record{data, static_cast<std::uint32_t>(size)};
    void* handle = nullptr;
    if (PeloadLoadLibraryEx(g_context, nullptr, &record, PELOAD_AS_DATA, &handle) == ZET_OK)
        PeloadFreeLibrary(g_context, handle);
    handle = nullptr;
    if (PeloadLoadLibraryEx(g_context, "FUZZ.DLL", &record, PELOAD_DONT_RESOLVE_REFS, &handle) == ZET_OK)
        PeloadFreeLibrary(g_context, handle);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (PeloadInitialize(&g_context) != ZET_OK)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    walkMapped(data, size);
    load(data, size);
    return 0;
}
