#pragma once

#include <string>
#include <sys/types.h>

namespace hx::test {

// A private temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return _path; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return _path + "/" + relative; }

private:
    std::string _path;
};

// The source tree, for fixtures and shipped files such as install/.
std::string sourceDir();

// A data folder as provisioning lays it down: etc/ with the shipped secrets
// (etc/hx_secrets.json, mode 0600) and log/.
void makeDataFolder(const std::string& folder);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600);
bool fileExists(const std::string& path);
void makeFolders(const std::string& path);

} // namespace hx::test
