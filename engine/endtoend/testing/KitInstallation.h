// The engine as installed, for the end-to-end tests: the top-level build folder laid out as an
// installation (qivapi/daemon, qivapi/qivapi, qivapi/opts), data folders provisioned from it
// by install/provision.sh, and the test string, written from the default signature set at run
// time (the repository holds it nowhere else).
#pragma once

#include "RunChild.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

namespace kit_test {

// The packaged files of the engine, as installed in qivapi/opts and provisioned into the data
// folder's qivapi/opts.
inline const std::array<const char*, 5> kPackaged = {
    "0x10000015.MNGR", "0x10000015.UTIL", "0x10000015.CODE", "0x1000000D.DAT", "0x10000001.SIG"};

inline std::string outputRoot()
{
    return HX_OUTPUT_ROOT;
}

inline std::string packager()
{
    return HX_BINARY_DIR "/tools/hx_enginepack";
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx-kit.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        m_path = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeText(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The pattern of the default signature set's one entry: "<id> <class> <type> <action> <offset> <hex>".
inline std::string testString()
{
    std::istringstream line(readText(HX_SOURCE_DIR "/engine/plugins/signatures/default.sigs"));
    std::string field;
    for (int i = 0; i < 6; ++i)
        line >> field;
    std::string bytes;
    for (std::size_t i = 0; i + 1 < field.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(field.substr(i, 2), nullptr, 16)));
    return bytes;
}

// provision.sh DATA APP, as root provisions an installation.
inline engine_test::ChildResult provision(const std::string& data, const std::string& app = outputRoot())
{
    return engine_test::runChild({"/bin/bash", HX_SOURCE_DIR "/install/provision.sh", data, app});
}

// The names in a folder (not recursive).
inline std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

inline std::set<std::string> packagedNames()
{
    return {kPackaged.begin(), kPackaged.end()};
}

inline struct stat statOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

} // namespace kit_test
