// Helpers shared by the coordinator's tests: temporary folders and whole-file bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace coord_test {

using Bytes = std::vector<uint8_t>;

// Owns one folder on disk from construction to destruction. Copying is deleted because two owners
// of the same path would both remove it, the first while the second still used it.
struct TempDir {
    std::string path = make();
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // With an error_code, remove_all reports a failed removal there instead of throwing from
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // The folder with a trailing "/", as the coordinator's base folder is given.
    std::string base() const { return path + "/"; }

private:
    static std::string make()
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable string
        // and holds the real folder's path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "zetcoord.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        return pattern;
    }
};

inline Bytes readBytes(const std::string& path)
{
    // A file that can't be opened yields an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives names in no specified order; sorted, two listings can be compared
    // with ==.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace coord_test
