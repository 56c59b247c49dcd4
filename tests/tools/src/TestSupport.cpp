#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace hx::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "hx-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    _path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(_path, ignored);
}

std::string sourceDir()
{
    return HX_SOURCE_DIR;
}

void makeFolders(const std::string& path)
{
    fs::create_directories(path);
}

void makeDataFolder(const std::string& folder)
{
    makeFolders(folder + "/etc");
    makeFolders(folder + "/log");
    writeFile(folder + "/etc/hx_secrets.json", readFile(sourceDir() + "/install/hx_secrets.defaults.json"), 0600);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text, mode_t mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write " + path);
        out << text;
    }
    ::chmod(path.c_str(), mode);
}

bool fileExists(const std::string& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

} // namespace hx::test
