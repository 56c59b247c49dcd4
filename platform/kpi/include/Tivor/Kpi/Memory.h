#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace Tivor::Kpi {

// A memory tag: every allocation made under it is counted until it is freed, so a tag freed
// with bytes still live shows a leak at stop.
struct MemoryTag {
    std::string name;
    std::atomic<std::size_t> live{0};
};

// Null when the test hook refuses (as a kernel allocation can fail).
MemoryTag* tagAlloc(const char* name);
// Frees the tag; false (and a log line) when bytes allocated under it are still live.
bool tagFree(MemoryTag* tag);
void* kalloc(MemoryTag* tag, std::size_t size);
void kfree(MemoryTag* tag, void* pointer, std::size_t size);
std::size_t liveBytes(const MemoryTag* tag);

// Tests make chosen allocations fail: the hook gets the tag name (or the name of the tag
// being made) and the size, and returns false to fail. An empty function lets all through.
void setAllocationHook(std::function<bool(const std::string& tag, std::size_t size)> hook);

} // namespace Tivor::Kpi
