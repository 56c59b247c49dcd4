// A fresh private folder for one test's cache files, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace zetlc_test {

struct CacheFolder {
    std::string path;
    CacheFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zetlc.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~CacheFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;
};

} // namespace zetlc_test
