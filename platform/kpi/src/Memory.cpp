/*
 * Hands out zeroed memory charged to named tags, each counting its live bytes. A hook can refuse a
 * tag or an allocation. The size goes to kfree again and must equal the one given to kalloc, or
 * the tag's count drifts.
 */
#include "Tivor/Kpi/Memory.h"
#include "Tivor/Kpi/Log.h"

#include <cstdlib>
#include <mutex>

namespace Tivor::Kpi {

namespace {
std::mutex hookMutex;
std::function<bool(const std::string&, std::size_t)> allocationHook;

bool allowed(const std::string& tag, std::size_t size)
{
    std::lock_guard lock(hookMutex);
    return !allocationHook || allocationHook(tag, size);
}
} // namespace

MemoryTag* tagAlloc(const char* name)
{
    // The hook sees a new tag as a request for 0 bytes.
    if (!allowed(name, 0))
        return nullptr;
    auto* tag = new MemoryTag;
    tag->name = name;
    return tag;
}

bool tagFree(MemoryTag* tag)
{
    if (tag == nullptr)
        return true;
    const std::size_t live = tag->live.load();
    if (live != 0)
        kprintf("halvex: memory tag %s freed with %zu bytes live", tag->name.c_str(), live);
    delete tag;
    return live == 0;
}

void* kalloc(MemoryTag* tag, std::size_t size)
{
    if (tag == nullptr || !allowed(tag->name, size))
        return nullptr;
    // A request for 0 bytes still gets a one-byte block, so null is left to mean failure; the tag
    // is charged 0 for it.
    void* pointer = std::calloc(1, size == 0 ? 1 : size);
    if (pointer != nullptr)
        tag->live += size;
    return pointer;
}

void kfree(MemoryTag* tag, void* pointer, std::size_t size)
{
    if (pointer == nullptr)
        return;
    std::free(pointer);
    if (tag != nullptr)
        tag->live -= size;
}

std::size_t liveBytes(const MemoryTag* tag)
{
    return tag == nullptr ? 0 : tag->live.load();
}

void setAllocationHook(std::function<bool(const std::string&, std::size_t)> hook)
{
    std::lock_guard lock(hookMutex);
    allocationHook = std::move(hook);
}

} // namespace Tivor::Kpi
