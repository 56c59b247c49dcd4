// The PE image loader: maps PE32 plug-ins into memory, relocates them, resolves
// their imports against loaded modules or native libraries, runs their entry
// points and keeps reference counts so that modules and their imports unload together.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>

#include "OpenLibrary.h"
#include "PeFormat.h"
#include "ResultCodes.h"
#include "zetalloc.h"
#include "zetplat.h"
#include "zetutil.h"

using namespace zetutil::pe;

// One export of a mapped image, owned by the module's exports list. The address points into the
// mapping and ends with it.
struct PeloadExport {
    LIST_ENTRY link;
    uint32_t index;
    // The record's own copy, or null for an export known by ordinal alone.
    char* name;
    uint32_t ordinal;
    void* address;
};

// One loaded module: a native library from dlopen, a mapped PE image or a raw data copy, told
// apart by the flags. It is created with no references, and the next sweep unloads it unless
// addReference has counted it by then.
struct PeloadModule {
    LIST_ENTRY link;
    // Linked into the context's order list only while inOrder is set.
    LIST_ENTRY orderLink;
    LIST_ENTRY exports;
    // The value callers pass back: the dlopen handle, the image base, or base + 1 for a data copy.
    void* handle;
    // For a native library this merely repeats the dlopen handle, so it must not be read as image
    // memory.
    char* base;
    uint32_t flags;
    // Counts the callers' loads plus one for every import descriptor of a counted module that
    // leads here.
    uint32_t references;
    uint32_t types;
    void* entryPoint;
    char name[256];
    char path[260];
    uint32_t imageSize;
    // Loader bookkeeping: the block PmallocX returned and the mapped image's size.
    void* block;
    // Bytes from base to the end of the block, the bound for inImage. It stays 0 for native
    // libraries, so mappedDirectory finds nothing in them.
    uint32_t mappedSize;
    // Stays false when a load fails before its end; unloading reads it to know whether orderLink
    // may be removed.
    bool inOrder;
};

// One independent set of modules. The lock guards both lists and the records in them; the order
// list holds modules in the order in which their loads finished.
struct PELOAD_CONTEXT {
    uint32_t mark;
    LIST_ENTRY link;
    CRITICAL_SECTION lock;
    LIST_ENTRY modules;
    LIST_ENTRY order;
};

// A snapshot of module descriptions. Stepping through it needs neither the context nor its lock.
struct PELOAD_ENUM {
    uint32_t mark;
    PELOAD_MODULE_DESCRIPTION* descriptions;
    uint32_t count;
    uint32_t current;
};

namespace {

// 32 MiB, the limit for a mapping with its alignment slack and for a data copy.
constexpr uint32_t kMaxMapping = 0x2000000u;
// Lengths without the terminator; the arrays in PeloadModule are one byte larger.
constexpr uint32_t kNameMax = 255;
constexpr uint32_t kPathMax = 259;
constexpr uint32_t kOrdinalLimit = 0x10000u;
constexpr uint32_t kAllModules = 0xFFFFFFFFu;
constexpr int kLogCategory = 5;
constexpr uint32_t kDataFlags = PELOAD_AS_DATA | PELOAD_AS_DATA_EX;

using EntryPoint = int(__attribute__((stdcall)) *)(void* base, uint32_t reason, void* reserved);
using GetTypes = int32_t (*)(uint32_t* types);

CRITICAL_SECTION gLoaderCriticalSection = nullptr;
// Points to itself, which is the empty state of a circular list. gLoaderCriticalSection guards it.
LIST_ENTRY gPeloadList = {&gPeloadList, &gPeloadList};

// Imports from any of these names are served by the single library in kRemapTarget.
const char* const ARRAY_REMAP_DLLS[]
    = {"zetalloc.dll", "zetutil.dll", "zetxs.dll", "zetcoord.dll", "zetsys.dll", "zetxml.dll", "libeay32.dll"};
constexpr char kRemapTarget[] = "riravi.dll";

struct KindType {
    uint32_t kind;
    uint32_t types;
};
// Pairs the 32-bit value found at an image's ordinal 1 with the type bits stored for the module. A
// value not listed leaves the types at 0.
constexpr KindType kKindTypes[] = {{3, 0x02000000u}, {4, 0x80000000u}, {5, 0x10000000u}, {8, 0x08000000u},
    {9, 0x20000000u}, {14, 0x40000000u}, {17, 0x01000000u}, {19, 0x00800000u}, {20, 0x00040000u}, {35, 0x00200000u},
    {36, 0x00400000u}, {37, 0x00100000u}};

// Steps back from the embedded link to its record. The list head sits in no module, so loops must
// stop before converting it.
PeloadModule* moduleOf(LIST_ENTRY* entry)
{
    return reinterpret_cast<PeloadModule*>(reinterpret_cast<char*>(entry) - offsetof(PeloadModule, link));
}

// Meant for entries of the order list; using it on the modules list would give a wrong address,
// because the two links lie at different offsets.
PeloadModule* orderedModuleOf(LIST_ENTRY* entry)
{
    return reinterpret_cast<PeloadModule*>(reinterpret_cast<char*>(entry) - offsetof(PeloadModule, orderLink));
}

PeloadExport* exportOf(LIST_ENTRY* entry)
{
    return reinterpret_cast<PeloadExport*>(reinterpret_cast<char*>(entry) - offsetof(PeloadExport, link));
}

bool validContext(const PELOAD_CONTEXT* context)
{
    return context != nullptr && context->mark == PELOAD_OBJECT_MARK;
}

// Holds a context's lock for a scope, so the early returns in the public functions release it too.
class ContextLock {
public:
    explicit ContextLock(PELOAD_CONTEXT* context)
        : section_(context->lock)
    {
        PEnterCriticalSection(section_);
    }
    ~ContextLock() { PLeaveCriticalSection(section_); }
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;

private:
    CRITICAL_SECTION section_;
};

// A colon counts as a separator, so "C:a.dll" is treated as a path.
bool hasSeparator(const char* name)
{
    return std::strpbrk(name, "/:\\") != nullptr;
}

const char* lastComponent(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Cuts the text to room - 1 bytes and terminates it; room must be at least 1.
void copyText(char* target, size_t room, const char* text)
{
    const size_t length = strnlen(text, room - 1);
    std::memcpy(target, text, length);
    target[length] = '\0';
}

// Uses the size for both directions. For "zet.dll", a size of 0 asks and gets 8, the room needed
// with the terminator; too small a buffer gets 8 and a warning; a successful copy sets 7, the
// length without it.
ZETRESULT copyOut(const char* text, char* buffer, uint32_t* size)
{
    if (size == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    if (*size == 0) {
        *size = length + 1;
        return ZET_OK;
    }
    if (buffer == nullptr || *size < length + 1) {
        *size = length + 1;
        return ZET_W_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text, length + 1);
    *size = length;
    return ZET_OK;
}

// Ignores case and returns the earliest entry in the list if several match.
PeloadModule* findByName(PELOAD_CONTEXT* context, const char* name)
{
    for (LIST_ENTRY* e = context->modules.next; e != &context->modules; e = e->next) {
        PeloadModule* m = moduleOf(e);
        if (strcasecmp(m->name, name) == 0)
            return m;
    }
    return nullptr;
}

PeloadModule* findByHandle(PELOAD_CONTEXT* context, const void* handle)
{
    if (handle == nullptr)
        return nullptr;
    for (LIST_ENTRY* e = context->modules.next; e != &context->modules; e = e->next) {
        PeloadModule* m = moduleOf(e);
        if (m->handle == handle)
            return m;
    }
    return nullptr;
}

// Looks a module up as loading by path does: by name, or for a path by name and path.
PeloadModule* findForPath(PELOAD_CONTEXT* context, const char* argument)
{
    if (!hasSeparator(argument))
        return findByName(context, argument);
    for (LIST_ENTRY* e = context->modules.next; e != &context->modules; e = e->next) {
        PeloadModule* m = moduleOf(e);
        if (std::strcmp(m->name, argument) == 0 && std::strcmp(m->path, argument) == 0)
            return m;
    }
    return nullptr;
}

// ---- Bounds of a mapped image ------------------------------------------------

bool inImage(const PeloadModule* m, uint32_t rva, uint32_t length)
{
    // Subtracting instead of adding keeps the test right for huge values: 0xFFFFFFFF + 4 would
    // wrap to 3 and pass.
    return rva <= m->mappedSize && length <= m->mappedSize - rva;
}

// A NUL-terminated text at rva inside the image, or null.
const char* textAt(const PeloadModule* m, uint32_t rva)
{
    if (rva >= m->mappedSize)
        return nullptr;
    const char* text = m->base + rva;
    // The search for the terminator stops at the end of the mapping, so callers may use string
    // functions on the result.
    return std::memchr(text, '\0', m->mappedSize - rva) != nullptr ? text : nullptr;
}

// The mapping holds only the image's first SizeOfHeaders bytes of headers, which need not reach
// the header offset the file was checked with: that offset is checked against the mapping too.
const NtHeaders32* mappedNt(const PeloadModule* m)
{
    if (!inImage(m, 0, kDosNtOffset + 4))
        return nullptr;
    uint32_t offset;
    std::memcpy(&offset, m->base + kDosNtOffset, sizeof offset);
    // Assures the fixed NtHeaders32 structure only; the section table behind it is not covered.
    if (!inImage(m, offset, sizeof(NtHeaders32)))
        return nullptr;
    return static_cast<const NtHeaders32*>(PE_ImageNtHeader(m->base, 0));
}

// The data directory of a mapped image, checked to lie inside it; false when absent.
bool mappedDirectory(const PeloadModule* m, uint32_t index, uint32_t* rva, uint32_t* size)
{
    const NtHeaders32* nt = mappedNt(m);
    if (nt == nullptr || index >= nt->Optional.NumberOfRvaAndSizes || index >= 16)
        return false;
    const DataDirectory& d = nt->Optional.Directory[index];
    if (d.VirtualAddress == 0)
        return false;
    *rva = d.VirtualAddress;
    *size = d.Size;
    return true;
}

// ---- Exports, procedures, plug-in types -------------------------------------

void freeExports(PeloadModule* m)
{
    while (!PIsListEmpty(&m->exports)) {
        auto* entry = exportOf(PRemoveHeadList(&m->exports));
        Pfree(entry->name);
        Pfree(entry);
    }
}

// Copies the export table into list entries, so that lookups need not walk the image again. An
// image without exports is fine and leaves the list empty. Entries added before an error stay on
// the list and are freed by releaseModule.
ZETRESULT buildExports(PeloadModule* m)
{
    uint32_t dirRva = 0;
    uint32_t dirSize = 0;
    if (!mappedDirectory(m, kDirectoryExport, &dirRva, &dirSize))
        return ZET_OK;
    if (!inImage(m, dirRva, sizeof(ExportDirectory)))
        return ZET_E_BAD_FORMAT;
    ExportDirectory dir;
    std::memcpy(&dir, m->base + dirRva, sizeof dir);
    // The counts are limited first so that the products cannot wrap: 0x40000001 * 4 would become 4
    // and pass inImage.
    if (dir.NumberOfFunctions > m->mappedSize / 4 || dir.NumberOfNames > m->mappedSize / 4
        || !inImage(m, dir.AddressOfFunctions, dir.NumberOfFunctions * 4)
        || !inImage(m, dir.AddressOfNames, dir.NumberOfNames * 4)
        || !inImage(m, dir.AddressOfNameOrdinals, dir.NumberOfNames * 2))
        return ZET_E_BAD_FORMAT;
    const auto* functions = reinterpret_cast<const uint32_t*>(m->base + dir.AddressOfFunctions);
    const auto* names = reinterpret_cast<const uint32_t*>(m->base + dir.AddressOfNames);
    const auto* ordinals = reinterpret_cast<const uint16_t*>(m->base + dir.AddressOfNameOrdinals);
    for (uint32_t index = 0; index < dir.NumberOfFunctions; ++index) {
        const uint32_t rva = functions[index];
        // Forwarders point into the export directory; they are left out.
        if (rva == 0 || (rva >= dirRva && rva - dirRva < dirSize))
            continue;
        if (rva >= m->mappedSize)
            return ZET_E_BAD_FORMAT;
        const char* name = nullptr;
        // The ordinal table holds function indexes without the base added. The first name that
        // refers to the function is taken; further names for the same function are not recorded.
        for (uint32_t n = 0; n < dir.NumberOfNames; ++n) {
            if (ordinals[n] != index)
                continue;
            name = textAt(m, names[n]);
            if (name == nullptr)
                return ZET_E_BAD_FORMAT;
            break;
        }
        auto* entry = static_cast<PeloadExport*>(Pcalloc(1, sizeof(PeloadExport), 0));
        if (entry == nullptr)
            return ZET_E_NO_MEMORY;
        entry->index = index;
        // With Base 5, index 2 gets ordinal 7. Skipped entries still use up their index, so later
        // ordinals keep their values.
        entry->ordinal = dir.Base + index;
        entry->address = m->base + rva;
        if (name != nullptr && (entry->name = Pstrdup(name)) == nullptr) {
            // The entry is not on the list yet, so freeExports would not reach it.
            Pfree(entry);
            return ZET_E_NO_MEMORY;
        }
        PInsertTailList(&m->exports, &entry->link);
    }
    return ZET_OK;
}

// Looks up by name if there is one, otherwise by ordinal. Names in a mapped image are compared
// without regard to case, while dlsym needs the exact spelling. The address is written on success
// alone.
ZETRESULT PeloadGetProcedureAddress(PeloadModule* m, const char* name, uint32_t ordinal, void** address)
{
    if (m->flags & PELOAD_MODULE_LOADED_BY_SYSTEM) {
        if (name == nullptr)
            return ZET_E_NOT_FOUND; // the dynamic loader knows no ordinals
        void* symbol = dlsym(m->handle, name);
        if (symbol == nullptr)
            return ZET_E_NOT_FOUND;
        *address = symbol;
        return ZET_OK;
    }
    for (LIST_ENTRY* e = m->exports.next; e != &m->exports; e = e->next) {
        auto* entry = exportOf(e);
        if (name != nullptr ? (entry->name != nullptr && strcasecmp(entry->name, name) == 0)
                            : entry->ordinal == ordinal) {
            *address = entry->address;
            return ZET_OK;
        }
    }
    return ZET_E_NOT_FOUND;
}

// Asks the module for its types through PLGLOADER_GetTypes. A mapped image without that function
// is read at ordinal 1, which is then data and not code: a 32-bit value looked up in kKindTypes.
// If the function reports an error, the types are not marked as known.
ZETRESULT PeloadGrabPluginType(PeloadModule* m)
{
    void* address = nullptr;
    if (PeloadGetProcedureAddress(m, "PLGLOADER_GetTypes", 0, &address) == ZET_OK) {
        const int32_t result = reinterpret_cast<GetTypes>(address)(&m->types);
        if (result < 0)
            return static_cast<ZETRESULT>(result);
    } else if (!(m->flags & PELOAD_MODULE_LOADED_BY_SYSTEM)
        && PeloadGetProcedureAddress(m, nullptr, 1, &address) == ZET_OK) {
        const auto* kindAddress = static_cast<const char*>(address);
        m->types = 0;
        // An export's start is known to lie in the image, but the four bytes read from it might
        // run past the end.
        if (kindAddress >= m->base && kindAddress + 4 <= m->base + m->mappedSize) {
            uint32_t kind;
            std::memcpy(&kind, kindAddress, sizeof kind);
            for (const KindType& k : kKindTypes)
                if (k.kind == kind)
                    m->types = k.types;
        }
    }
    m->flags |= PELOAD_MODULE_TYPES_KNOWN;
    return ZET_OK;
}

// ---- Reference passes and unloading ------------------------------------------

template <typename Visit> void forEachImport(PELOAD_CONTEXT* context, PeloadModule* m, Visit visit)
{
    uint32_t rva = 0;
    uint32_t size = 0;
    if (!mappedDirectory(m, kDirectoryImport, &rva, &size))
        return;
    for (;; rva += sizeof(ImportDescriptor)) {
        if (!inImage(m, rva, sizeof(ImportDescriptor)))
            return;
        ImportDescriptor d;
        std::memcpy(&d, m->base + rva, sizeof d);
        if (d.FirstThunk == 0)
            return;
        const char* dll = textAt(m, d.Name);
        if (dll == nullptr)
            return;
        PeloadModule* imported = findForPath(context, PeloadRemapForOSX(dll, m->name));
        if (imported != nullptr)
            visit(imported);
    }
}

// Adds or removes one reference per import descriptor, following imports recursively. The module
// passed in is not counted itself. If an image imports zetalloc.dll and zetutil.dll, both lead to
// riravi.dll, which gains two references on loading and loses two on freeing.
void referencePass(PELOAD_CONTEXT* context, PeloadModule* m, int direction)
{
    const uint32_t mark = direction > 0 ? PELOAD_MODULE_MARK_INC : PELOAD_MODULE_MARK_DEC;
    // The mark makes a module's imports count once per pass and ends the recursion when modules
    // import each other.
    if (m->flags & (PELOAD_MODULE_MARK_INC | PELOAD_MODULE_MARK_DEC))
        return;
    m->flags |= mark;
    if (!(m->flags & PELOAD_MODULE_IMPORTS))
        return;
    forEachImport(context, m, [&](PeloadModule* imported) {
        if (direction > 0)
            ++imported->references;
        else if (imported->references > 0)
            --imported->references;
        referencePass(context, imported, direction);
    });
}

void PeloadActualizeReferences(PELOAD_CONTEXT* context, PeloadModule* m, int direction)
{
    referencePass(context, m, direction);
    // The marks must be gone before the next pass, which would otherwise skip these modules and
    // leave the counts wrong.
    for (LIST_ENTRY* e = context->modules.next; e != &context->modules; e = e->next)
        moduleOf(e)->flags &= ~(PELOAD_MODULE_MARK_INC | PELOAD_MODULE_MARK_DEC);
}

// Counts the caller's load and then the imports. PeloadFreeLibrary takes both away again, so the
// two must be changed together.
void addReference(PELOAD_CONTEXT* context, PeloadModule* m)
{
    ++m->references;
    if (m->flags & PELOAD_MODULE_IMPORTS)
        PeloadActualizeReferences(context, m, +1);
}

// Frees a module the way its kind was allocated. The record must already be off both lists, as it
// is freed last.
void releaseModule(PeloadModule* m)
{
    freeExports(m);
    if (m->flags & PELOAD_MODULE_LOADED_BY_SYSTEM)
        dlclose(m->handle);
    else if (m->flags & PELOAD_MODULE_DATA)
        Pfree(m->base);
    else
        PfreeX(m->block);
    Pfree(m);
}

// Unloads what has no references, in two passes. The entry points run first, while the memory of
// all the modules is still there, because one module's shutdown code may call into another that is
// also leaving. The second pass then unlinks and frees them.
void PeloadUnloadUnreferencedLibraries(PELOAD_CONTEXT* context)
{
    LIST_ENTRY unloading;
    PInitializeDoubleLinkedList(&unloading);
    for (LIST_ENTRY* e = context->order.next; e != &context->order;) {
        PeloadModule* m = orderedModuleOf(e);
        // The next link is read before the module can be removed and freed.
        e = e->next;
        if (m->references != 0)
            continue;
        PRemoveEntryList(&m->orderLink);
        m->inOrder = false;
        // Reason 0 announces the unload, and is sent only to modules whose start call succeeded.
        if (m->flags & PELOAD_MODULE_ENTRY_CALLED)
            reinterpret_cast<EntryPoint>(m->entryPoint)(m->base, 0, nullptr);
    }
    for (LIST_ENTRY* e = context->modules.next; e != &context->modules;) {
        PeloadModule* m = moduleOf(e);
        e = e->next;
        if (m->references != 0)
            continue;
        // The first pass has already unlinked its modules, and a failed load never joined the
        // list; removing such a link would damage memory.
        if (m->inOrder)
            PRemoveEntryList(&m->orderLink);
        PRemoveEntryList(&m->link);
        releaseModule(m);
    }
}

// ---- Loading -----------------------------------------------------------------

PeloadModule* newModule(const char* name, const char* path)
{
    auto* m = static_cast<PeloadModule*>(Pcalloc(1, sizeof(PeloadModule), 0));
    if (m == nullptr)
        return nullptr;
    PInitializeDoubleLinkedList(&m->exports);
    copyText(m->name, sizeof m->name, name);
    copyText(m->path, sizeof m->path, path);
    return m;
}

void appendToOrder(PELOAD_CONTEXT* context, PeloadModule* m)
{
    PInsertTailList(&context->order, &m->orderLink);
    m->inOrder = true;
}

// Finds or opens a native library. It tries a module already listed, then the normalised file
// name, so "zetxml.dll" opens "libZetxml.so". It adds no reference; the caller must do that, or
// the next sweep closes the library.
ZETRESULT loadByPath(PELOAD_CONTEXT* context, const char* argument, uint32_t flags, PeloadModule** out)
{
    if (!(flags & kDataFlags)) {
        if (PeloadModule* m = findForPath(context, argument)) {
            *out = m;
            return ZET_OK;
        }
    }
    char normalised[kPathMax + 1];
    ZETRESULT r = PeloadGetModuleNameNormalized(argument, normalised, sizeof normalised, 1);
    if (r != ZET_OK)
        return r;
    // A bare name is looked up beside this library, never through the dynamic loader's search
    // path; a library the process already holds under that name is taken as it is.
    void* handle = zetOpenLibrary(normalised, RTLD_NOW);
    if (handle == nullptr && std::strchr(normalised, '/') == nullptr)
        handle = dlopen(normalised, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return ZET_E_NOT_FOUND;
    // dlopen gives the same handle for a library that is already open and raises its count.
    // Closing once gives that count back, so each record holds exactly one.
    if (PeloadModule* known = findByHandle(context, handle)) {
        dlclose(handle);
        *out = known;
        return ZET_OK;
    }
    // The record keeps the name it was asked for, not the normalised one, so the next request with
    // that name finds it without opening a file.
    PeloadModule* m = newModule(lastComponent(argument), argument);
    if (m == nullptr) {
        dlclose(handle);
        return ZET_E_NO_MEMORY;
    }
    m->flags = PELOAD_MODULE_LOADED_BY_SYSTEM;
    m->handle = handle;
    m->base = static_cast<char*>(handle);
    PInsertTailList(&context->modules, &m->link);
    if (!(flags & (PELOAD_DONT_RESOLVE_REFS | PELOAD_AS_DATA | PELOAD_IGNORE_IMPORTS | PELOAD_AS_DATA_EX)))
        PeloadGrabPluginType(m);
    appendToOrder(context, m);
    PDebugLoadImageSymbols();
    *out = m;
    return ZET_OK;
}

// The file-layout headers of an image record, checked to lie inside it.
const NtHeaders32* fileHeaders(const PELOAD_IMAGE* image)
{
    const auto* bytes = static_cast<const unsigned char*>(image->lpImage);
    // The header offset takes up bytes 0x3C to 0x3F, so at least 64 bytes are needed.
    if (image->ImageSize < kDosNtOffset + 4)
        return nullptr;
    uint32_t offset;
    std::memcpy(&offset, bytes + kDosNtOffset, sizeof offset);
    if (offset > image->ImageSize || image->ImageSize - offset < sizeof(NtHeaders32))
        return nullptr;
    const auto* nt = static_cast<const NtHeaders32*>(PE_ImageNtHeader(bytes, 0));
    if (nt == nullptr || nt->Optional.Magic != kMagicPe32)
        return nullptr;
    // 24 is the 4-byte signature plus the 20-byte file header. At offset 128 with an optional
    // header of 224 and three sections the table ends at 128+24+224+120 = 496. The 64-bit sum
    // cannot wrap.
    const uint64_t tableEnd = offset + 24ull + nt->File.SizeOfOptionalHeader
        + static_cast<uint64_t>(nt->File.NumberOfSections) * sizeof(SectionHeader);
    if (tableEnd > image->ImageSize)
        return nullptr;
    return nt;
}

// Takes the module name from the image's export directory, for loads where the caller gives none.
// It relies on fileHeaders having accepted the image, and the target must hold kNameMax bytes.
ZETRESULT exportName(const PELOAD_IMAGE* image, const NtHeaders32* nt, char* name)
{
    uint32_t size = 0;
    const auto* dir = static_cast<const unsigned char*>(
        PE_ImageDirectoryEntryToData(image->lpImage, 0, kDirectoryExport, &size, 0));
    if (dir == nullptr)
        return ZET_E_NOT_FOUND;
    const auto* bytes = static_cast<const unsigned char*>(image->lpImage);
    // Compared as numbers: the directory's address comes from the headers and may lie anywhere.
    const uintptr_t at = reinterpret_cast<uintptr_t>(dir) - reinterpret_cast<uintptr_t>(bytes);
    if (dir < bytes || at > image->ImageSize || image->ImageSize - at < sizeof(ExportDirectory))
        return ZET_E_BAD_FORMAT;
    ExportDirectory exports;
    std::memcpy(&exports, dir, sizeof exports);
    uint32_t offset = 0;
    const uint32_t available = PE_SeekDeRVAEx(firstSection(nt), nt, exports.Name, &offset);
    if (available == 0 || offset >= image->ImageSize)
        return ZET_E_BAD_FORMAT;
    // Two limits apply: what the section offers from here on and what the image record really
    // contains.
    const uint32_t limit = std::min(available, image->ImageSize - offset);
    const char* text = reinterpret_cast<const char*>(bytes + offset);
    const size_t length = strnlen(text, limit);
    // Reaching the limit means that no terminator was found within it.
    if (length == limit)
        return ZET_E_BAD_FORMAT;
    if (length == 0 || length >= kNameMax)
        return ZET_E_MODULE_NOT_FOUND;
    std::memcpy(name, text, length + 1);
    return ZET_OK;
}

// Compares the link time stamps alone; images with equal stamps count as the same one.
bool PeloadIsSameImage(const PeloadModule* m, const NtHeaders32* nt)
{
    const NtHeaders32* loaded = mappedNt(m);
    return loaded != nullptr && loaded->File.TimeDateStamp == nt->File.TimeDateStamp;
}

// Requests for a data copy never share a module, and modules that are not mapped images are never
// shared.
bool reusable(const PeloadModule* m, const NtHeaders32* nt, uint32_t flags)
{
    return !(flags & kDataFlags) && (m->flags & PELOAD_MODULE_IMAGE) && PeloadIsSameImage(m, nt);
}

// Picks the module name for a new image, or the loaded module to reuse.
ZETRESULT chooseName(PELOAD_CONTEXT* context, const NtHeaders32* nt, uint32_t flags, char* name, PeloadModule** reuse)
{
    *reuse = nullptr;
    PeloadModule* loaded = findByName(context, name);
    if (loaded == nullptr)
        return ZET_OK;
    if (reusable(loaded, nt, flags)) {
        *reuse = loaded;
        return ZET_OK;
    }
    char stem[kNameMax + 1];
    copyText(stem, sizeof stem, name);
    const char* extension = "";
    if (char* dot = std::strrchr(stem, '.')) {
        *dot = '\0';
        extension = name + (dot - stem) + 1;
    }
    // The name is taken by a different module, so two-digit numbers from 01 to 99 are tried after
    // the stem. An earlier load of this same image may itself sit under a numbered name, which is
    // why each taken candidate is tested for reuse too.
    for (int n = 1; n <= 99; ++n) {
        char candidate[kNameMax + 8];
        const int length = std::snprintf(candidate, sizeof candidate, "%s%02d%s", stem, n, extension);
        // This limit also makes the strcpy below fit.
        if (length < 0 || static_cast<uint32_t>(length) >= kNameMax)
            return ZET_E_MODULE_NOT_FOUND;
        PeloadModule* taken = findByName(context, candidate);
        if (taken == nullptr) {
            std::strcpy(name, candidate);
            return ZET_OK;
        }
        if (reusable(taken, nt, flags)) {
            *reuse = taken;
            return ZET_OK;
        }
    }
    return ZET_E_MODULE_NOT_FOUND;
}

// Lays the file out as it should stand in memory: headers at the start, each section at its own
// address. On failure the block stays in the record, and the sweep frees it.
ZETRESULT mapImage(const PELOAD_IMAGE* image, const NtHeaders32* nt, PeloadModule* m)
{
    const OptionalHeader32& o = nt->Optional;
    const uint64_t size = static_cast<uint64_t>(o.SizeOfImage) + o.SectionAlignment;
    if (size > kMaxMapping)
        return ZET_E_BAD_FORMAT;
    m->block = PmallocX(static_cast<size_t>(size));
    if (m->block == nullptr)
        return ZET_E_NO_MEMORY;
    // The slack of one section alignment lets the image start on an aligned address.
    uintptr_t base = reinterpret_cast<uintptr_t>(m->block);
    // Rounding is done for powers of two only, as the mask works for no other value.
    if (o.SectionAlignment != 0 && (o.SectionAlignment & (o.SectionAlignment - 1)) == 0)
        base = (base + o.SectionAlignment - 1) & ~static_cast<uintptr_t>(o.SectionAlignment - 1);
    m->base = reinterpret_cast<char*>(base);
    m->handle = m->base;
    // What remains after alignment: with a block at 0x50001010, an image of 0x5000 and alignment
    // 0x1000, 0x6000 bytes are allocated, base is 0x50002000 and 0x6000 - 0xFF0 = 0x5010 bytes are
    // left.
    m->mappedSize = static_cast<uint32_t>(size - (base - reinterpret_cast<uintptr_t>(m->block)));
    const auto* bytes = static_cast<const char*>(image->lpImage);
    if (o.SizeOfHeaders > image->ImageSize || o.SizeOfHeaders > m->mappedSize)
        return ZET_E_BAD_FORMAT;
    std::memcpy(m->base, bytes, o.SizeOfHeaders);
    const SectionHeader* section = firstSection(nt);
    for (uint16_t i = 0; i < nt->File.NumberOfSections; ++i, ++section) {
        if (section->SizeOfRawData == 0)
            continue;
        // Both ends are checked before the copy: the source against the image record, the target
        // against the mapping.
        if (section->PointerToRawData > image->ImageSize
            || section->SizeOfRawData > image->ImageSize - section->PointerToRawData
            || !inImage(m, section->VirtualAddress, section->SizeOfRawData))
            return ZET_E_BAD_FORMAT;
        std::memcpy(m->base + section->VirtualAddress, bytes + section->PointerToRawData, section->SizeOfRawData);
    }
    return ZET_OK;
}

// Adds the distance between wanted and actual base to every address the relocation table lists. It
// must run before resolveImports writes real addresses into the image.
ZETRESULT relocate(PeloadModule* m, const NtHeaders32* fileNt)
{
    const uint32_t imageBase = fileNt->Optional.ImageBase;
    if (reinterpret_cast<uintptr_t>(m->base) == imageBase)
        return ZET_OK;
    // Without relocation data the image can run at its preferred address alone, and it is not
    // there.
    if (fileNt->File.Characteristics & kRelocsStripped)
        return ZET_E_BAD_FORMAT;
    uint32_t rva = 0;
    uint32_t size = 0;
    if (mappedDirectory(m, kDirectoryBaseReloc, &rva, &size)) {
        if (!inImage(m, rva, size))
            return ZET_E_BAD_FORMAT;
        // With base 0x50002000 and ImageBase 0x10000000 the delta is 0x40002000, so 0x10001234
        // becomes 0x50003234. Unsigned wrap-around makes it work for a lower base as well.
        const uint32_t delta = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m->base)) - imageBase;
        uint32_t remaining = size;
        const char* p = m->base + rva;
        while (remaining > 0) {
            RelocationBlock block;
            if (remaining < sizeof block)
                return ZET_E_BAD_FORMAT;
            std::memcpy(&block, p, sizeof block);
            // A block is at least as long as its header; a size of 0 would keep the loop in place
            // forever.
            if (block.SizeOfBlock < sizeof block || block.SizeOfBlock > remaining)
                return ZET_E_BAD_FORMAT;
            const uint32_t entries = (block.SizeOfBlock - sizeof block) / 2;
            for (uint32_t i = 0; i < entries; ++i) {
                uint16_t entry;
                std::memcpy(&entry, p + sizeof block + 2 * i, sizeof entry);
                // An entry of 0x3A10 is type 3 at offset 0xA10; in the block for 0x2000 it patches
                // the word at 0x2A10.
                const uint16_t type = entry >> 12;
                if (type == kRelocAbsolute)
                    continue;
                if (type != kRelocHighLow)
                    return ZET_E_BAD_FORMAT;
                const uint64_t target = static_cast<uint64_t>(block.VirtualAddress) + (entry & 0x0FFFu);
                if (target > UINT32_MAX || !inImage(m, static_cast<uint32_t>(target), 4))
                    return ZET_E_BAD_FORMAT;
                uint32_t word;
                // memcpy is used because the word need not be aligned.
                std::memcpy(&word, m->base + target, sizeof word);
                word += delta;
                std::memcpy(m->base + target, &word, sizeof word);
            }
            p += block.SizeOfBlock;
            remaining -= block.SizeOfBlock;
        }
    }
    m->flags |= PELOAD_MODULE_RELOCATED;
    return ZET_OK;
}

// Loads every imported library and writes the functions' addresses into the image. Each name goes
// through loadByPath, so it is met by a listed module or a native library. Libraries opened here
// have no references yet: addReference counts them after success, and after a failure the sweep
// closes them.
ZETRESULT resolveImports(PELOAD_CONTEXT* context, PeloadModule* m)
{
    uint32_t rva = 0;
    uint32_t size = 0;
    if (!mappedDirectory(m, kDirectoryImport, &rva, &size))
        return ZET_OK;
    for (;; rva += sizeof(ImportDescriptor)) {
        if (!inImage(m, rva, sizeof(ImportDescriptor)))
            return ZET_E_BAD_FORMAT;
        ImportDescriptor d;
        std::memcpy(&d, m->base + rva, sizeof d);
        // A zero FirstThunk marks the end of the list. The directory's stated size is not used.
        if (d.FirstThunk == 0)
            return ZET_OK;
        const char* dll = textAt(m, d.Name);
        if (dll == nullptr)
            return ZET_E_BAD_FORMAT;
        PeloadModule* imported = nullptr;
        const ZETRESULT loaded = loadByPath(context, PeloadRemapForOSX(dll, m->name), 0, &imported);
        if (loaded != ZET_OK)
            return loaded;
        // The separate name table is preferred. Without it names and results share their slots,
        // which works because each slot is read before it is overwritten.
        const uint32_t lookup = d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk;
        for (uint32_t i = 0;; ++i) {
            if (!inImage(m, lookup + 4 * i, 4) || !inImage(m, d.FirstThunk + 4 * i, 4))
                return ZET_E_BAD_FORMAT;
            uint32_t thunk;
            std::memcpy(&thunk, m->base + lookup + 4 * i, sizeof thunk);
            if (thunk == 0)
                break;
            void* address = nullptr;
            ZETRESULT found;
            // The top bit marks an import by ordinal, held in the low 16 bits: 0x80000005 asks for
            // ordinal 5. A native library knows no ordinals, so such an import from it fails the
            // load.
            if (thunk & 0x80000000u) {
                found = PeloadGetProcedureAddress(imported, nullptr, thunk & 0xFFFFu, &address);
                if (found != ZET_OK)
                    LogMessage(kLogCategory, 7, dll, thunk & 0xFFFFu);
            } else {
                // A two-byte hint stands before the name and is skipped; the comparison keeps the
                // addition from wrapping.
                const char* procedure = thunk <= UINT32_MAX - 2 ? textAt(m, thunk + 2) : nullptr;
                if (procedure == nullptr)
                    return ZET_E_BAD_FORMAT;
                found = PeloadGetProcedureAddress(imported, procedure, 0, &address);
                if (found != ZET_OK)
                    LogMessage(kLogCategory, 4, dll, procedure);
            }
            if (found != ZET_OK)
                return found;
            // Slots in a PE32 image are 32 bits wide, so this depends on addresses of the same
            // width.
            const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
            std::memcpy(m->base + d.FirstThunk + 4 * i, &value, sizeof value);
        }
    }
}

// Loads an image from memory: checks the headers, settles the name, then either copies the raw
// data or maps, relocates, links and starts the image. The order matters, since imports must be
// resolved before the entry point runs and exports listed before the type is read. It adds no
// reference; PeloadLoadLibraryEx does so on success.
ZETRESULT loadImage(
    PELOAD_CONTEXT* context, const char* nameArgument, const PELOAD_IMAGE* image, uint32_t flags, PeloadModule** out)
{
    const NtHeaders32* nt = fileHeaders(image);
    if (nt == nullptr || nt->Optional.SizeOfImage == 0)
        return ZET_E_BAD_FORMAT;
    char name[kPathMax + 1];
    // A given name is stored in normalised form, "foo.dll" as "libFoo.so", while the image's own
    // export name is used as it stands.
    ZETRESULT r = nameArgument == nullptr ? exportName(image, nt, name)
                                          : PeloadGetModuleNameNormalized(nameArgument, name, kNameMax + 1, 0);
    if (r != ZET_OK)
        return r;
    PeloadModule* reuse = nullptr;
    r = chooseName(context, nt, flags, name, &reuse);
    if (r != ZET_OK)
        return r;
    if (reuse != nullptr) {
        *out = reuse;
        return ZET_OK;
    }
    char systemFolder[kPathMax + 1] = "";
    GetSystemDirectory(systemFolder, sizeof systemFolder);
    // Room for both whole arrays, so the joined path is never cut here.
    char path[2 * (kPathMax + 1)];
    // The path is made up from the system folder for PeloadGetModulePath; nothing is read from it.
    std::snprintf(path, sizeof path, "%s\\%s", systemFolder, name);
    PeloadModule* m = newModule(name, path);
    if (m == nullptr)
        return ZET_E_NO_MEMORY;
    LogMessage(kLogCategory, 1, image->lpImage, name);
    if (flags & kDataFlags) {
        if (image->ImageSize > kMaxMapping) {
            // The record is on no list yet, so the sweep would not find it.
            Pfree(m);
            return ZET_E_BAD_FORMAT;
        }
        m->base = static_cast<char*>(Pmalloc(image->ImageSize));
        if (m->base == nullptr) {
            Pfree(m);
            return ZET_E_NO_MEMORY;
        }
        std::memcpy(m->base, image->lpImage, image->ImageSize);
        // The odd address marks file layout: PE_ImageNtHeader clears the bit, and
        // PE_ImageDirectoryEntryToData sees it and translates through the sections.
        m->handle = m->base + 1;
        m->mappedSize = image->ImageSize;
        m->flags = PELOAD_MODULE_DATA;
        PInsertTailList(&context->modules, &m->link);
        appendToOrder(context, m);
        *out = m;
        return ZET_OK;
    }
    r = mapImage(image, nt, m);
    // From here the record is in the list, so a failure unloads it with the others.
    PInsertTailList(&context->modules, &m->link);
    if (r != ZET_OK)
        return r;
    // Set as soon as the bytes are in place; reusable and PeloadLoadLibraryByModule accept only
    // modules with this flag.
    m->flags |= PELOAD_MODULE_IMAGE;
    r = relocate(m, nt);
    LogMessage(kLogCategory, 2, r);
    if (r != ZET_OK)
        return r;
    // Either flag skips the whole block, so such a module has no listed exports, its entry point
    // is not run and its type is not read.
    if (!(flags & (PELOAD_DONT_RESOLVE_REFS | PELOAD_IGNORE_IMPORTS))) {
        r = resolveImports(context, m);
        LogMessage(kLogCategory, 3, r);
        if (r != ZET_OK)
            return r;
        // Set after all imports are resolved, as reference passes follow the imports of flagged
        // modules only.
        m->flags |= PELOAD_MODULE_IMPORTS;
        r = buildExports(m);
        LogMessage(kLogCategory, 5, r);
        if (r != ZET_OK)
            return r;
        m->flags |= PELOAD_MODULE_EXPORTS;
        const uint32_t entry = nt->Optional.AddressOfEntryPoint;
        if (entry != 0) {
            if (entry >= m->mappedSize)
                return ZET_E_BAD_FORMAT;
            m->entryPoint = m->base + entry;
            // Reason 1 announces the load. A module that returns 0 refuses to start; it does not
            // get the entry flag, so unloading will not call it again.
            if (reinterpret_cast<EntryPoint>(m->entryPoint)(m->base, 1, nullptr) == 0)
                return ZET_E_PLUGIN_UNUSABLE;
            m->flags |= PELOAD_MODULE_ENTRY_CALLED;
        }
        // Needs the list made by buildExports, because the type functions are found through it.
        PeloadGrabPluginType(m);
    }
    m->imageSize = nt->Optional.SizeOfImage + nt->Optional.SectionAlignment;
    // Joins the order last, after any native libraries that its imports brought in.
    appendToOrder(context, m);
    PDebugLoadImageSymbols();
    LogMessage(kLogCategory, 6, ZET_OK, m->base);
    *out = m;
    return ZET_OK;
}

// Copies the record's state so that it can be used without the lock. Addresses are stored in 32
// bits.
void describe(const PeloadModule* m, PELOAD_MODULE_DESCRIPTION* d)
{
    d->size = PELOAD_MODULE_DESCRIPTION_SIZE;
    d->flags = m->flags;
    d->references = m->references;
    d->base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m->base));
    d->handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m->handle));
    d->types = m->types;
    copyText(d->name, sizeof d->name, m->name);
    copyText(d->path, sizeof d->path, m->path);
}

} // namespace

static_assert(sizeof(PELOAD_MODULE_DESCRIPTION) == PELOAD_MODULE_DESCRIPTION_SIZE);

extern "C" {

// Must run before the first PeloadInitialize, which enters this lock. A second call finds the lock
// and leaves it alone.
void LoaderInitialize(void)
{
    if (gLoaderCriticalSection == nullptr)
        PInitializeCriticalSection(&gLoaderCriticalSection);
}

// Belongs after the last PeloadFinalize, since that still enters the lock.
void LoaderFinalize(void)
{
    PDeleteCriticalSection(&gLoaderCriticalSection);
}

// Builds the native file name for a module: "/opt/x/ZETXML.dll" gives "/opt/x/libZetxml.so" with
// fullPath set, and "libZetxml.so" without. Only the part after the last dot is replaced, and a
// folder is kept as written.
ZETRESULT PeloadGetModuleNameNormalized(const char* name, char* buffer, uint32_t size, int fullPath)
{
    if (name == nullptr || buffer == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const char* part = lastComponent(name);
    const size_t partLength = std::strlen(part);
    if (partLength == 0)
        return ZET_E_MODULE_NOT_FOUND;
    const char* dot = std::strrchr(part, '.');
    const size_t stemLength = dot != nullptr ? static_cast<size_t>(dot - part) : partLength;
    const size_t folderLength = fullPath ? static_cast<size_t>(part - name) : 0;
    // "lib", the stem in lower case with its first letter upper-cased, then ".so".
    const size_t resultLength = 3 + stemLength + 3;
    // The extra 1 is for the terminator: "zetxml.dll" needs 3+6+3+1 = 13 bytes.
    if (resultLength >= kNameMax || folderLength + resultLength + 1 > size)
        return ZET_E_MODULE_NOT_FOUND;
    char* out = buffer;
    std::memcpy(out, name, folderLength);
    out += folderLength;
    std::memcpy(out, "lib", 3);
    for (size_t i = 0; i < stemLength; ++i)
        out[3 + i] = static_cast<char>(std::tolower(static_cast<unsigned char>(part[i])));
    out[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[3])));
    std::memcpy(out + 3 + stemLength, ".so", 4);
    return ZET_OK;
}

// Returns either the argument itself or a constant, so nothing is to be freed and the result lives
// no longer than the argument. resolveImports and forEachImport must both use it, or references
// would go to other modules than those loaded.
const char* PeloadRemapForOSX(const char* importedName, const char* importingName)
{
    if (importedName == nullptr)
        return nullptr;
    // The target library's own imports are left alone; otherwise it would be sent back to itself.
    if (importingName != nullptr && strcasecmp(importingName, kRemapTarget) == 0)
        return importedName;
    for (const char* remapped : ARRAY_REMAP_DLLS)
        if (strcasecmp(importedName, remapped) == 0)
            return kRemapTarget;
    return importedName;
}

ZETRESULT PeloadInitialize(PELOAD_CONTEXT** context)
{
    if (context == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* created = static_cast<PELOAD_CONTEXT*>(Pcalloc(1, sizeof(PELOAD_CONTEXT), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    PInitializeCriticalSection(&created->lock);
    // The lock is checked before the mark is set, so a half-made context is never handed out.
    if (created->lock == nullptr) {
        Pfree(created);
        return ZET_E_NO_MEMORY;
    }
    created->mark = PELOAD_OBJECT_MARK;
    PInitializeDoubleLinkedList(&created->modules);
    PInitializeDoubleLinkedList(&created->order);
    PEnterCriticalSection(gLoaderCriticalSection);
    PInsertTailList(&gPeloadList, &created->link);
    PLeaveCriticalSection(gLoaderCriticalSection);
    *context = created;
    return ZET_OK;
}

// Frees the context and its lock but unloads no modules; release those with PeloadFreeLibrary
// while the context is still valid. No other thread may be using the context.
ZETRESULT PeloadFinalize(PELOAD_CONTEXT* context)
{
    if (!validContext(context))
        return ZET_E_INVALID_HANDLE;
    PEnterCriticalSection(gLoaderCriticalSection);
    PRemoveEntryList(&context->link);
    PLeaveCriticalSection(gLoaderCriticalSection);
    context->mark = 0;
    PDeleteCriticalSection(&context->lock);
    Pfree(context);
    return ZET_OK;
}

// Without an image the name is opened as a native library; with one the bytes are loaded, and the
// name may be null but must not be a path. The handle is written on success only.
ZETRESULT PeloadLoadLibraryEx(
    PELOAD_CONTEXT* context, const char* name, const PELOAD_IMAGE* image, uint32_t flags, void** handle)
{
    if (!validContext(context))
        return ZET_E_INVALID_HANDLE;
    if (handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (name == nullptr && (image == nullptr || image->lpImage == nullptr || image->ImageSize == 0))
        return ZET_E_INVALID_PARAMETER;
    if (image != nullptr && image->lpImage == nullptr)
        return ZET_E_INVALID_PARAMETER;
    ContextLock lock(context);
    PeloadModule* m = nullptr;
    ZETRESULT r;
    if (image == nullptr) {
        r = loadByPath(context, name, flags, &m);
    } else if (flags & PELOAD_ALTERED_SEARCH) {
        return ZET_E_INVALID_PARAMETER;
    } else if (name != nullptr && hasSeparator(name)) {
        return ZET_E_MODULE_NOT_FOUND;
    } else {
        r = loadImage(context, name, image, flags, &m);
    }
    if (r != ZET_OK) {
        // Clears away the half-loaded record and the libraries opened for its imports, all of
        // which still have no references.
        PeloadUnloadUnreferencedLibraries(context);
        return r;
    }
    // Done under the same lock as the load; otherwise a sweep from another thread could unload the
    // module while its count is still 0.
    addReference(context, m);
    *handle = m->handle;
    return ZET_OK;
}

// Adds a reference to a module the caller already has a handle for. Mapped images alone qualify;
// native libraries and data copies are refused. Each success needs its own PeloadFreeLibrary.
ZETRESULT PeloadLoadLibraryByModule(PELOAD_CONTEXT* context, void* handle)
{
    if (!validContext(context))
        return ZET_E_INVALID_HANDLE;
    ContextLock lock(context);
    PeloadModule* m = findByHandle(context, handle);
    if (m == nullptr || !(m->flags & PELOAD_MODULE_IMAGE))
        return ZET_E_INVALID_HANDLE;
    addReference(context, m);
    return ZET_OK;
}

ZETRESULT PeloadGetProcAddress(PELOAD_CONTEXT* context, void* handle, const char* procedure, void** address)
{
    if (!validContext(context))
        return ZET_E_INVALID_HANDLE;
    if (procedure == nullptr || address == nullptr)
        return ZET_E_INVALID_PARAMETER;
    ContextLock lock(context);
    PeloadModule* m = findByHandle(context, handle);
    if (m == nullptr || !(m->flags & (PELOAD_MODULE_LOADED_BY_SYSTEM | PELOAD_MODULE_IMAGE)))
        return ZET_E_INVALID_HANDLE;
    // As on Windows, a procedure pointer below 0x10000 is no text but an ordinal: the value 5 asks
    // for ordinal 5. It must not be read as a string before this test.
    const auto value = reinterpret_cast<uintptr_t>(procedure);
    if (value < kOrdinalLimit)
        return PeloadGetProcedureAddress(m, nullptr, static_cast<uint32_t>(value), address);
    return PeloadGetProcedureAddress(m, procedure, 0, address);
}

ZETRESULT PeloadFreeLibrary(PELOAD_CONTEXT* context, void* handle)
{
    if (!validContext(context))
        return ZET_E_INVALID_HANDLE;
    ContextLock lock(context);
    PeloadModule* m = findByHandle(context, handle);
    if (m == nullptr)
        return ZET_E_INVALID_HANDLE;
    // The module's own count falls first and those of its imports next, mirroring addReference.
    // The sweep comes last so that it sees the final counts and can unload module and imports
    // together.
    if (m->references > 0)
        --m->references;
    if (m->flags & PELOAD_MODULE_IMPORTS)
        PeloadActualizeReferences(context, m, -1);
    PeloadUnloadUnreferencedLibraries(context);
    return ZET_OK;
}

ZETRESULT PeloadGetModuleName(PELOAD_CONTEXT* context, void* handle, char* buffer, uint32_t* size)
{
    if (!validContext(context))
        return ZET_E_INVALID_HANDLE;
    ContextLock lock(context);
    PeloadModule* m = findByHandle(context, handle);
    if (m == nullptr)
        return ZET_E_INVALID_HANDLE;
    return copyOut(m->name, buffer, size);
}

// For an image this is the path made up in loadImage, for a native library the name or path it was
// requested with.
ZETRESULT PeloadGetModulePath(PELOAD_CONTEXT* context, void* handle, char* buffer, uint32_t* size)
{
    if (!validContext(context))
        return ZET_E_INVALID_HANDLE;
    ContextLock lock(context);
    PeloadModule* m = findByHandle(context, handle);
    if (m == nullptr)
        return ZET_E_INVALID_HANDLE;
    return copyOut(m->path, buffer, size);
}

// Looks for a loaded module and loads nothing. It adds no reference, so the handle is good only as
// long as someone else keeps the module loaded.
ZETRESULT PeloadGetModuleHandle(PELOAD_CONTEXT* context, const char* name, void** handle)
{
    if (!validContext(context))
        return ZET_E_INVALID_HANDLE;
    if (name == nullptr || handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const char* part = lastComponent(name);
    char normalised[kNameMax + 1];
    if (PeloadGetModuleNameNormalized(part, normalised, sizeof normalised, 0) != ZET_OK)
        normalised[0] = '\0';
    const bool withSeparator = hasSeparator(name);
    ContextLock lock(context);
    for (LIST_ENTRY* e = context->modules.next; e != &context->modules; e = e->next) {
        PeloadModule* m = moduleOf(e);
        // Images keep the name they were loaded under, native libraries the normalised one.
        const bool nameMatches = strcasecmp(m->name, normalised) == 0 || strcasecmp(m->name, part) == 0;
        // With a separator in the request the stored path must match exactly as well, including
        // case.
        if (nameMatches && (!withSeparator || std::strcmp(m->path, name) == 0)) {
            *handle = m->handle;
            return ZET_OK;
        }
    }
    return ZET_E_NOT_FOUND;
}

// Starts a listing of the modules whose types equal the key exactly; it is no test for single
// bits. The all-ones key selects every module. The caller must set the description's size
// beforehand and end a successful search with PeloadFindCloseModule.
ZETRESULT PeloadFindFirstModule(
    PELOAD_CONTEXT* context, uint32_t key, PELOAD_ENUM** enumeration, PELOAD_MODULE_DESCRIPTION* description)
{
    if (!validContext(context))
        return ZET_E_INVALID_HANDLE;
    if (key == 0 || enumeration == nullptr || description == nullptr
        || description->size != PELOAD_MODULE_DESCRIPTION_SIZE)
        return ZET_E_INVALID_PARAMETER;
    auto* created = static_cast<PELOAD_ENUM*>(Pcalloc(1, sizeof(PELOAD_ENUM), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    {
        // One lock covers both counting and copying, so the array cannot turn out too small.
        ContextLock lock(context);
        uint32_t count = 0;
        for (LIST_ENTRY* e = context->modules.next; e != &context->modules; e = e->next)
            if (key == kAllModules || moduleOf(e)->types == key)
                ++count;
        // An empty result is an error, so an enumeration that is handed out has at least one item
        // and reading the first is valid.
        if (count == 0) {
            Pfree(created);
            return ZET_E_NOT_FOUND;
        }
        created->descriptions
            = static_cast<PELOAD_MODULE_DESCRIPTION*>(Pcalloc(count, sizeof(PELOAD_MODULE_DESCRIPTION), 0));
        if (created->descriptions == nullptr) {
            Pfree(created);
            return ZET_E_NO_MEMORY;
        }
        for (LIST_ENTRY* e = context->modules.next; e != &context->modules; e = e->next)
            if (key == kAllModules || moduleOf(e)->types == key)
                describe(moduleOf(e), &created->descriptions[created->count++]);
    }
    created->mark = PELOAD_ENUM_MARK;
    *description = created->descriptions[0];
    created->current = 1;
    *enumeration = created;
    return ZET_OK;
}

// Hands out the copies made by PeloadFindFirstModule, so an item may describe a module that has
// since been unloaded or whose count has changed.
ZETRESULT PeloadFindNextModule(PELOAD_ENUM* enumeration, PELOAD_MODULE_DESCRIPTION* description)
{
    if (enumeration == nullptr || enumeration->mark != PELOAD_ENUM_MARK)
        return ZET_E_INVALID_HANDLE;
    if (description == nullptr || description->size != PELOAD_MODULE_DESCRIPTION_SIZE)
        return ZET_E_INVALID_PARAMETER;
    if (enumeration->current >= enumeration->count)
        return ZET_W_NO_MORE_ITEMS;
    *description = enumeration->descriptions[enumeration->current++];
    return ZET_OK;
}

ZETRESULT PeloadFindCloseModule(PELOAD_ENUM* enumeration)
{
    if (enumeration == nullptr || enumeration->mark != PELOAD_ENUM_MARK)
        return ZET_E_INVALID_HANDLE;
    enumeration->mark = 0;
    Pfree(enumeration->descriptions);
    Pfree(enumeration);
    return ZET_OK;
}

// Makes a data copy outside any context, so the functions that take a context do not know its
// handle. The copy is owned by the caller.
ZETRESULT PeloadMapImageFileAsData(const PELOAD_IMAGE* image, void** handle)
{
    if (image == nullptr || image->lpImage == nullptr || handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (image->ImageSize > kMaxMapping)
        return ZET_E_BAD_FORMAT;
    // An empty image still gets a block of one byte, so that there is an address to build the
    // handle from.
    char* copy = static_cast<char*>(Pmalloc(image->ImageSize != 0 ? image->ImageSize : 1));
    if (copy == nullptr)
        return ZET_E_NO_MEMORY;
    std::memcpy(copy, image->lpImage, image->ImageSize);
    *handle = copy + 1;
    return ZET_OK;
}

} // extern "C"
