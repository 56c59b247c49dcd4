/*
 * Counts the process's live threads by name, reading the comm file of each task under
 * /proc/self/task.
 */
#include "ThreadCensus.h"

#include <filesystem>
#include <fstream>

namespace Tivor::Testing {

std::map<std::string, int> threadCensus()
{
    std::map<std::string, int> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        // A thread that ended since the listing is skipped.
        if (std::getline(comm, name))
            ++names[name];
    }
    return names;
}

} // namespace Tivor::Testing
