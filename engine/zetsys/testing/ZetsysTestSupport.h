// Small helpers of the libZetsys tests: temporary folders and files, and counting the mappings
// of a file in /proc/self/maps.
#pragma once

#include "ResultCodes.h"
#include "zetsys.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <filesystem>

namespace zetsys_test {

struct TempDir {
    TempDir()
    {
        char pattern[] = "/tmp/zetsys_test.XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string write(const std::string& name, const std::string& contents) const
    {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
    std::string path;
};

// How many mappings of this file the process holds now.
inline int mappingsOf(const std::string& file)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line)) {
        if (line.size() >= file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0)
            ++count;
    }
    return count;
}

// A 4-byte value of an object (0 when it cannot be read; the result tells why).
inline uint32_t valueU32(ZETFWDAT_OBJECT* object, uint32_t key, ZETRESULT* result = nullptr)
{
    uint32_t value = 0;
    uint32_t size = 4;
    const ZETRESULT r = ZETFWDAT_GetValue(object, key, &value, &size);
    if (result != nullptr)
        *result = r;
    return value;
}

} // namespace zetsys_test
