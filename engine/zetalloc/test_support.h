// Small helpers shared by the zetalloc tests.
#pragma once

#include "zetalloc.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/types.h>

namespace zetalloc_test {

inline std::string makeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zetalloc.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp");
    return pattern;
}

struct TempDir {
    std::string path = makeTempDir();
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline std::string runPath(const std::string& leaf)
{
    return std::string(zetRunFolder()) + "/" + leaf;
}

inline bool exists(const std::string& path)
{
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

inline const ZET_IPC_OBJECT* object(HANDLE handle)
{
    return static_cast<const ZET_IPC_OBJECT*>(handle);
}

// Polls until holds() is true or the time is up; the last answer of holds().
template <class Condition> bool waitUntil(Condition holds, std::chrono::milliseconds within = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return holds();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// True while the thread of this process sleeps in the kernel: a thread that has
// reached a lock call and sleeps is blocked in it, not merely slow to start.
inline bool threadIsAsleep(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t name = line.rfind(')'); // the name may hold spaces and parentheses
    return name != std::string::npos && name + 2 < line.size() && (line[name + 2] == 'S' || line[name + 2] == 'D');
}

} // namespace zetalloc_test
