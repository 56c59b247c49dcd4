// The parts of the PE32 file format that the loader reads. Little-endian, packed
// as in the file; the loader only ever runs on little-endian i386.
#pragma once

#include <cstdint>

namespace zetutil::pe {

// The bytes "MZ" (0x4D, 0x5A) read as a little-endian word; the next constant is the same pair
// swapped.
inline constexpr uint16_t kMz = 0x5A4D;
inline constexpr uint16_t kZm = 0x4D5A;
// The bytes "PE" followed by two zeros, read little-endian.
inline constexpr uint32_t kPeSignature = 0x00004550;
inline constexpr uint16_t kMagicPe32 = 0x10B;
inline constexpr uint16_t kMachineI386 = 0x14C;
inline constexpr uint16_t kRelocsStripped = 0x0001;
inline constexpr uint16_t kExecutableImage = 0x0002;
// Place in the DOS header of the 32-bit offset that leads to NtHeaders32.
inline constexpr uint32_t kDosNtOffset = 0x3C;

// These three are indexes into OptionalHeader32::Directory.
inline constexpr uint32_t kDirectoryExport = 0;
inline constexpr uint32_t kDirectoryImport = 1;
inline constexpr uint32_t kDirectoryBaseReloc = 5;

// Relocation types, taken from the top four bits of an entry: the first is padding, the second
// adds the load delta to a 32-bit word.
inline constexpr uint16_t kRelocAbsolute = 0;
inline constexpr uint16_t kRelocHighLow = 3;

#pragma pack(push, 1)
struct FileHeader {
    uint16_t Machine;
    uint16_t NumberOfSections;
    uint32_t TimeDateStamp;
    uint32_t PointerToSymbolTable;
    uint32_t NumberOfSymbols;
    // Decides where the section table begins, see firstSection.
    uint16_t SizeOfOptionalHeader;
    uint16_t Characteristics;
};

struct DataDirectory {
    uint32_t VirtualAddress;
    uint32_t Size;
};

struct OptionalHeader32 {
    uint16_t Magic;
    uint8_t MajorLinkerVersion;
    uint8_t MinorLinkerVersion;
    uint32_t SizeOfCode;
    uint32_t SizeOfInitializedData;
    uint32_t SizeOfUninitializedData;
    // Relative to the image base; 0 means there is no entry point.
    uint32_t AddressOfEntryPoint;
    uint32_t BaseOfCode;
    uint32_t BaseOfData;
    uint32_t ImageBase;
    uint32_t SectionAlignment;
    uint32_t FileAlignment;
    uint16_t MajorOperatingSystemVersion;
    uint16_t MinorOperatingSystemVersion;
    uint16_t MajorImageVersion;
    uint16_t MinorImageVersion;
    uint16_t MajorSubsystemVersion;
    uint16_t MinorSubsystemVersion;
    uint32_t Win32VersionValue;
    uint32_t SizeOfImage;
    uint32_t SizeOfHeaders;
    uint32_t CheckSum;
    uint16_t Subsystem;
    uint16_t DllCharacteristics;
    uint32_t SizeOfStackReserve;
    uint32_t SizeOfStackCommit;
    uint32_t SizeOfHeapReserve;
    uint32_t SizeOfHeapCommit;
    uint32_t LoaderFlags;
    // The file's own claim, which can differ from the 16 array elements below, so readers test an
    // index against both.
    uint32_t NumberOfRvaAndSizes;
    DataDirectory Directory[16];
};

struct NtHeaders32 {
    uint32_t Signature;
    FileHeader File;
    OptionalHeader32 Optional;
};

struct SectionHeader {
    char Name[8];
    // May be 0, in which case the raw size is used in its place.
    uint32_t VirtualSize;
    uint32_t VirtualAddress;
    uint32_t SizeOfRawData;
    uint32_t PointerToRawData;
    uint32_t PointerToRelocations;
    uint32_t PointerToLinenumbers;
    uint16_t NumberOfRelocations;
    uint16_t NumberOfLinenumbers;
    uint32_t Characteristics;
};

struct ExportDirectory {
    uint32_t Characteristics;
    uint32_t TimeDateStamp;
    uint16_t MajorVersion;
    uint16_t MinorVersion;
    uint32_t Name;
    // Added to an index in the function table to give the export's ordinal.
    uint32_t Base;
    uint32_t NumberOfFunctions;
    uint32_t NumberOfNames;
    uint32_t AddressOfFunctions;
    uint32_t AddressOfNames;
    uint32_t AddressOfNameOrdinals;
};

struct ImportDescriptor {
    // Table of names to look up; may be 0, and then FirstThunk serves for both lookup and result.
    uint32_t OriginalFirstThunk;
    uint32_t TimeDateStamp;
    uint32_t ForwarderChain;
    uint32_t Name;
    uint32_t FirstThunk;
};

struct RelocationBlock {
    uint32_t VirtualAddress;
    uint32_t SizeOfBlock;
};
#pragma pack(pop)

// The structures are laid directly over file bytes, so a changed size would shift the fields
// behind it.
static_assert(sizeof(FileHeader) == 20);
static_assert(sizeof(OptionalHeader32) == 224);
static_assert(sizeof(SectionHeader) == 40);
static_assert(sizeof(ExportDirectory) == 40);
static_assert(sizeof(ImportDescriptor) == 20);

// Steps by the size stated in the file, not by sizeof: with the usual 224 the table starts
// 4+20+224 = 248 bytes after the signature. Callers must have checked that it lies inside their
// data.
inline const SectionHeader* firstSection(const NtHeaders32* nt)
{
    return reinterpret_cast<const SectionHeader*>(
        reinterpret_cast<const char*>(&nt->Optional) + nt->File.SizeOfOptionalHeader);
}

} // namespace zetutil::pe
