// Engine memory entry points, debug hooks and fixed platform answers.
#include "zetalloc.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sys/mman.h>
#include <unistd.h>

namespace {
uint32_t g_platformType = 0;
uint32_t g_platformVersion = 0;
} // namespace

extern "C" {

void* Pmalloc(size_t size)
{
    return std::malloc(size);
}

// The third argument is accepted but ignored; the zeroing and the check of count times size come
// from calloc.
void* Pcalloc(size_t count, size_t size, uint32_t)
{
    return std::calloc(count, size);
}

void* Prealloc(void* block, size_t size)
{
    return std::realloc(block, size);
}

void Pfree(void* block)
{
    std::free(block);
}

// Clears the caller's pointer before the block is released, so a second call with the same
// variable does nothing. A null address and a null pointer are both accepted.
void PSafeFree(void** block)
{
    if (block == nullptr || *block == nullptr)
        return;
    void* p = *block;
    *block = nullptr;
    std::free(p);
}

char* Pstrdup(const char* text)
{
    return text == nullptr ? nullptr : strdup(text);
}

wchar_t* Pwcsdup(const wchar_t* text)
{
    if (text == nullptr)
        return nullptr;
    // The terminator is counted in: with Linux's 4-byte wchar_t, L"ab" takes (2 + 1) * 4 = 12
    // bytes.
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(std::malloc(bytes));
    if (copy != nullptr)
        std::memcpy(copy, text, bytes);
    return copy;
}

// Maps whole pages and keeps the total size in the first 4 bytes, which PfreeX needs for
// unmapping. The returned pointer lies just behind that header and is therefore only 4-byte
// aligned.
void* PmallocX(size_t length)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rules out a wrap-around in the rounding below, which could turn a huge request into a tiny
    // mapping.
    if (length > SIZE_MAX - 4 - page)
        return nullptr;
    // Rounds length plus header up to whole pages. With 4096-byte pages, 4092 still fits in one
    // page and 4093 takes two.
    const size_t total = (length + 4 + page - 1) / page * page;
    // The header has only 32 bits for the size, so a larger mapping could not be released in full.
    if (total > UINT32_MAX)
        return nullptr;
    // Image loaders place code here, so the pages are executable.
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    *static_cast<uint32_t*>(base) = static_cast<uint32_t>(total);
    return static_cast<char*>(base) + 4;
}

// No clearing is needed, because fresh anonymous mappings are filled with zeros.
void* PcallocX(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return PmallocX(count * size);
}

// Takes only pointers returned by PmallocX or PcallocX: it steps back 4 bytes to the start of the
// mapping and reads the size stored there.
void PfreeX(void* block)
{
    if (block == nullptr)
        return;
    char* base = static_cast<char*>(block) - 4;
    munmap(base, *reinterpret_cast<uint32_t*>(base));
}

uint32_t GetAllocVersion(void)
{
    return 2;
}

void* Pmalloc_debug(size_t size)
{
    return Pmalloc(size);
}
void* Pcalloc_debug(size_t count, size_t size)
{
    return Pcalloc(count, size, 0);
}
void* Prealloc_debug(void* block, size_t size)
{
    return Prealloc(block, size);
}
void Pfree_debug(void* block)
{
    Pfree(block);
}

char* Pstrdup_debug(const char* text)
{
    ZET_ASSERT(text != NULL, "hp");
    return Pstrdup(text);
}

wchar_t* Pwcsdup_debug(const wchar_t* text)
{
    ZET_ASSERT(text != NULL, "hp");
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(Pmalloc(bytes));
    if (copy != nullptr)
        std::memcpy(copy, text, bytes);
    return copy;
}

void zetDebugBreak(void)
{
    raise(SIGTRAP);
}

void zetAssert(void)
{
    raise(SIGTRAP);
}

// The message is written out before the signal is raised, since SIGTRAP ends the process by
// default when no debugger or handler takes it.
void zetAssertFailed(const char* expression, const char* function, const char* unit)
{
    std::fprintf(stderr, "Assertion failed: %s, function %s, unit %s\n", expression, function, unit);
    std::fflush(stderr);
    zetAssert();
}

void PDebugLoadImageSymbols(void)
{ }

uint32_t GetOSType(void)
{
    if (g_platformType == 0) {
        g_platformType = 1;
        g_platformVersion = 1;
    }
    return 4;
}

uint32_t GetOSVersion(void)
{
    return 0x4000;
}

const char* GetOSVersionString(void)
{
    return "0";
}

void* GetNULLSecurityAttr(void)
{
    return nullptr;
}

} // extern "C"
