// PE header routines: locating headers, directories and sections, the header check.
#include <cstring>

#include "PeFormat.h"
#include "ResultCodes.h"
#include "zetutil.h"

using namespace zetutil::pe;

namespace {

constexpr uint32_t kMaxImageSize = 0x77000000u;
constexpr uint16_t kMaxSections = 96;
// The most bytes that PE_SeekDeRVAEx reports as readable in one call.
constexpr uint32_t kSeekWindow = 1024;

bool isPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// Rounds up to a power-of-two alignment; false on overflow.
bool alignUp(uint32_t value, uint32_t alignment, uint32_t* out)
{
    // The sum is taken in 64 bits so that a wrap shows: with alignment 0x1000, 0x2234 gives
    // 0x3000, while 0xFFFFF001 gives 0x100000000 and is refused.
    const uint64_t aligned = (static_cast<uint64_t>(value) + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
    if (aligned > UINT32_MAX)
        return false;
    *out = static_cast<uint32_t>(aligned);
    return true;
}

const NtHeaders32* asNt(const void* nt)
{
    return static_cast<const NtHeaders32*>(nt);
}
const SectionHeader* asSections(const void* s)
{
    return static_cast<const SectionHeader*>(s);
}

// The size in memory, with the raw size standing in when the headers leave the virtual size at 0.
uint32_t sectionSize(const SectionHeader& s)
{
    return s.VirtualSize != 0 ? s.VirtualSize : s.SizeOfRawData;
}

// The address `offset` bytes past base, or null when it would run past the end of the address
// space: offsets come from an image's headers, and a wrapped address would land on unrelated
// memory that a caller's bounds check could take for part of the image.
void* addressAt(const void* base, uint64_t offset)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    if (offset > UINTPTR_MAX - start)
        return nullptr;
    return reinterpret_cast<void*>(start + static_cast<uintptr_t>(offset));
}

} // namespace

extern "C" {

// Accepts the signature in either byte order.
int PE_EsMZ(uint16_t value)
{
    return value == kMz || value == kZm;
}

int PE_EsPE(uint32_t value)
{
    return value == kPeSignature;
}

// Finds the NT headers from a base address or from a data handle, whose set lowest bit is cleared
// first. It knows no image size, so the caller must make sure that the DOS header and the place it
// points to are readable, as mappedNt and fileHeaders do. A non-zero kernel argument gives null.
void* PE_ImageNtHeader(const void* base, int kernel)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(base) & ~static_cast<uintptr_t>(1);
    // Rejects 0 and the all-ones address, each with or without the lowest bit.
    if (address == 0 || address == (~static_cast<uintptr_t>(0) & ~static_cast<uintptr_t>(1)) || kernel)
        return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(address);
    uint16_t mz;
    std::memcpy(&mz, bytes, sizeof mz);
    if (!PE_EsMZ(mz))
        return nullptr;
    uint32_t offset;
    std::memcpy(&offset, bytes + kDosNtOffset, sizeof offset);
    const auto* nt = static_cast<const unsigned char*>(addressAt(bytes, offset));
    if (nt == nullptr)
        return nullptr;
    uint32_t signature;
    std::memcpy(&signature, nt, sizeof signature);
    if (!PE_EsPE(signature))
        return nullptr;
    return const_cast<unsigned char*>(nt);
}

void* PE_SectionTableFromVirtualAddress(const void* nt, const void*, uint32_t rva)
{
    const NtHeaders32* headers = asNt(nt);
    const SectionHeader* section = firstSection(headers);
    // Matches against the raw size, so an address in the part of a section without file data finds
    // nothing.
    for (uint16_t i = 0; i < headers->File.NumberOfSections; ++i, ++section)
        if (rva >= section->VirtualAddress && rva - section->VirtualAddress < section->SizeOfRawData)
            return const_cast<SectionHeader*>(section);
    return nullptr;
}

void* PE_AddressInSectionTable(const void* nt, const void* base, uint32_t rva)
{
    const auto* section = static_cast<const SectionHeader*>(PE_SectionTableFromVirtualAddress(nt, base, rva));
    if (section == nullptr)
        return nullptr;
    // Turns an image address into a file position: with a section at 0x1000 stored at 0x400, rva
    // 0x1010 gives base + 0x410. The sum is made in 64 bits so that addressAt sees an overflow.
    return addressAt(base, static_cast<uint64_t>(rva - section->VirtualAddress) + section->PointerToRawData);
}

// Returns a directory's data for either layout. An even base with mapped set is read as a loaded
// image, where the rva is a plain offset; otherwise the data is in file layout and the rva is
// translated through the section table. The size can be filled in even when the result is null.
void* PE_ImageDirectoryEntryToData(const void* base, int mapped, uint32_t index, uint32_t* size, int kernel)
{
    const auto* nt = static_cast<const NtHeaders32*>(PE_ImageNtHeader(base, kernel));
    if (nt == nullptr || nt->Optional.Magic != kMagicPe32)
        return nullptr;
    if (index >= nt->Optional.NumberOfRvaAndSizes || index >= 16)
        return nullptr;
    const DataDirectory& entry = nt->Optional.Directory[index];
    if (entry.VirtualAddress == 0)
        return nullptr;
    if (size != nullptr)
        *size = entry.Size;
    const uintptr_t raw = reinterpret_cast<uintptr_t>(base);
    if (mapped && (raw & 1) == 0)
        return addressAt(base, entry.VirtualAddress);
    auto* address = reinterpret_cast<char*>(raw & ~static_cast<uintptr_t>(1));
    // Headers lie at the same offset in the file and in memory, so no translation is needed.
    if (entry.VirtualAddress < nt->Optional.SizeOfHeaders)
        return addressAt(address, entry.VirtualAddress);
    return PE_AddressInSectionTable(nt, address, entry.VirtualAddress);
}

// Places an rva: 0 inside a section, 1 inside the headers, 2 between headers and first section, 3
// in a gap between sections, 4 at or beyond the last section's start but outside it. The index is
// the section found, or for 3 the last one in the table that starts at or below the rva. The table
// is taken to be in ascending order.
int PE_SeccionDeRVAEx(const void* sections, const void* nt, uint32_t rva, uint32_t* index)
{
    const NtHeaders32* headers = asNt(nt);
    const SectionHeader* table = asSections(sections);
    const uint16_t count = headers->File.NumberOfSections;
    if (count == 0 || rva < table[0].VirtualAddress) {
        if (index != nullptr)
            *index = 0;
        return rva < headers->Optional.SizeOfHeaders ? 1 : 2;
    }
    uint32_t previous = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const SectionHeader& s = table[i];
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < sectionSize(s)) {
            if (index != nullptr)
                *index = i;
            return 0;
        }
        if (s.VirtualAddress <= rva)
            previous = i;
    }
    const SectionHeader& last = table[count - 1];
    if (rva >= last.VirtualAddress) {
        if (index != nullptr)
            *index = count - 1u;
        return 4;
    }
    if (index != nullptr)
        *index = previous;
    return 3;
}

// Gives the file offset of an rva and returns how many bytes can be read there, at most 1024, or 0
// when no file data backs it. For a header address it returns 1024 without looking at the file's
// length, so callers must also compare with their own size.
uint32_t PE_SeekDeRVAEx(const void* sections, const void* nt, uint32_t rva, uint32_t* offset)
{
    uint32_t index = 0;
    const int where = PE_SeccionDeRVAEx(sections, nt, rva, &index);
    if (where == 1) {
        if (offset != nullptr)
            *offset = rva;
        return kSeekWindow;
    }
    // Codes 3 and 4 are let through because a section's raw data can be longer than its virtual
    // size; the raw size test below decides.
    if (where != 0 && where != 3 && where != 4)
        return 0;
    const SectionHeader& s = asSections(sections)[index];
    if (rva < s.VirtualAddress || rva - s.VirtualAddress >= s.SizeOfRawData)
        return 0;
    const uint32_t inside = rva - s.VirtualAddress;
    if (offset != nullptr)
        *offset = s.PointerToRawData + inside;
    // With 0x400 raw bytes and a position 0x300 inside them, 0x100 bytes are left.
    const uint32_t available = s.SizeOfRawData - inside;
    return available < kSeekWindow ? available : kSeekWindow;
}

uint32_t PE_SeccionDeRVA(const void* sections, int count, uint32_t rva)
{
    if (sections == nullptr || count < 1)
        return 0;
    const SectionHeader* table = asSections(sections);
    // Searches from the end with the larger of the two sizes, so where ranges overlap the later
    // section wins.
    for (int i = count - 1; i >= 0; --i) {
        const SectionHeader& s = table[i];
        const uint32_t size = s.VirtualSize > s.SizeOfRawData ? s.VirtualSize : s.SizeOfRawData;
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < size)
            return static_cast<uint32_t>(i);
    }
    // No match still gives an index, the last or the first section, so the result does not prove
    // that the rva lies in that section.
    return rva > table[0].VirtualAddress ? static_cast<uint32_t>(count - 1) : 0;
}

uint32_t PE_SeekDeRVA(const void* sections, int count, uint32_t rva)
{
    if (sections == nullptr || count < 1)
        return rva;
    const SectionHeader* table = asSections(sections);
    // Below the first section the file offset equals the rva.
    if (rva < table[0].VirtualAddress)
        return rva;
    const SectionHeader& s = table[PE_SeccionDeRVA(sections, count, rva)];
    return rva - s.VirtualAddress + s.PointerToRawData;
}

// Checks the headers, then that the sections follow one another without gaps or overlaps. The
// caller must ensure that the headers and the section table are readable. Passing null for
// sections uses the table behind the headers.
ZETRESULT PE_VerifyImageHeader(const void* nt, const void* sections)
{
    const NtHeaders32* h = asNt(nt);
    // Separates data that is no PE image at all from one with unacceptable values, which gives
    // ZET_E_BAD_IMAGE further down.
    if (h == nullptr || !PE_EsPE(h->Signature) || (h->File.Machine == 0 && h->File.SizeOfOptionalHeader == 0))
        return ZET_E_NOT_PE_IMAGE;
    const OptionalHeader32& o = h->Optional;
    // As FileAlignment is a power of two, the test by 512 admits 512 and above; a smaller value
    // passes if it equals the section alignment.
    const bool headerOk = (h->File.Characteristics & kExecutableImage) != 0 && o.Magic == kMagicPe32
        && isPowerOfTwo(o.FileAlignment) && (o.FileAlignment % 512 == 0 || o.FileAlignment == o.SectionAlignment)
        && isPowerOfTwo(o.SectionAlignment) && o.SizeOfImage <= kMaxImageSize
        && h->File.NumberOfSections <= kMaxSections && h->File.Machine == kMachineI386 && (o.ImageBase & 0xFFFFu) == 0
        && o.SizeOfHeaders != 0 && o.SizeOfHeaders < o.SizeOfImage;
    uint32_t running = 0;
    if (!headerOk || !alignUp(o.SizeOfHeaders, o.SectionAlignment, &running))
        return ZET_E_BAD_IMAGE;
    const SectionHeader* table = sections != nullptr ? asSections(sections) : firstSection(h);
    for (uint16_t i = 0; i < h->File.NumberOfSections; ++i) {
        const SectionHeader& s = table[i];
        const uint32_t size = sectionSize(s);
        uint32_t next = 0;
        // Each section must start where the previous one ended after rounding up. With headers of
        // 0x400 and alignment 0x1000 the first starts at 0x1000; if it is 0x1234 long, the next
        // must start at 0x3000.
        if (s.PointerToRawData > UINT32_MAX - s.SizeOfRawData || s.VirtualAddress != running || size == 0
            || s.VirtualAddress > UINT32_MAX - size || !alignUp(s.VirtualAddress + size, o.SectionAlignment, &next)
            || next <= s.VirtualAddress)
            return ZET_E_BAD_IMAGE;
        running = next;
    }
    return ZET_OK;
}

} // extern "C"
