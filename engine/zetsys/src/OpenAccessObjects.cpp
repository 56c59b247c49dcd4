// Access elements and find records live in the memory and code of the generation that made
// them, but they are not data-manager objects: without a count of their own, an update could
// free a generation while another instance still reads through one of them.
#include "OpenAccessObjects.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Counts {
    std::mutex lock;
    // One entry per generation that has objects open; there are rarely more than two.
    std::vector<std::pair<uint32_t, uint32_t>> open;
};

Counts& counts()
{
    static Counts* all = new Counts; // outlives every library destructor that may still close
    return *all;
}

} // namespace

namespace zetsys {

void accessObjectOpened(uint32_t dataManagerId)
{
    if (dataManagerId == 0)
        return;
    Counts& c = counts();
    std::lock_guard<std::mutex> guard(c.lock);
    for (auto& entry : c.open) {
        if (entry.first == dataManagerId) {
            ++entry.second;
            return;
        }
    }
    c.open.emplace_back(dataManagerId, 1);
}

void accessObjectClosed(uint32_t dataManagerId)
{
    if (dataManagerId == 0)
        return;
    Counts& c = counts();
    std::lock_guard<std::mutex> guard(c.lock);
    for (auto it = c.open.begin(); it != c.open.end(); ++it) {
        if (it->first != dataManagerId)
            continue;
        if (--it->second == 0)
            c.open.erase(it);
        return;
    }
}

} // namespace zetsys

extern "C" uint32_t ACCESS_GetOpenObjects(uint32_t dataManagerId)
{
    Counts& c = counts();
    std::lock_guard<std::mutex> guard(c.lock);
    for (const auto& entry : c.open)
        if (entry.first == dataManagerId)
            return entry.second;
    return 0;
}
