/*
 * Sets up and clears away the folders tests run in, and reads and writes files there.
 * makeTempFolder gives a fresh folder, assembleEngineFolder fills one with copies of the built
 * libraries, and removeTree deletes it afterwards. The first two report failure by an empty string
 * or false; writeFile and removeTree report nothing.
 */
#include "LibraryFolder.h"

#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tivor::QivapiTest {

namespace {

bool copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    // Inserting an empty source sets the stream's fail bit, so a file of zero bytes counts as a
    // failed copy.
    out << in.rdbuf();
    return static_cast<bool>(out);
}

bool contains(const std::vector<std::string>& list, const std::string& name)
{
    for (const auto& entry : list)
        if (entry == name)
            return true;
    return false;
}

} // namespace

bool assembleEngineFolder(const std::string& folder, const LibraryFiles& files)
{
    ::mkdir(folder.c_str(), 0700);
    const std::string lib = HX_ENGINE_LIB_DIR;
    const std::string testing = HX_ENGINE_TESTLIB_DIR;
    std::vector<std::pair<std::string, std::string>> wanted = {
        {lib + "/libqivapi.so", "libqivapi.so"},
        {lib + "/libZetalloc.so", "libZetalloc.so"},
        {lib + "/libZetplat.so", "libZetplat.so"},
        {lib + "/libZetxml.so", "libZetxml.so"},
        {files.incompleteZetsrf ? testing + "/zetsrf-incomplete/libZetsrf.so" : lib + "/libZetsrf.so", "libZetsrf.so"},
        {testing + "/libZetas.so", "libZetas.so"},
        {lib + "/libZetfcmp.so", "libZetfcmp.so"},
    };
    if (files.recordingCommunication)
        wanted.emplace_back(testing + "/libzetsrf_recording_comm.so", "libqivcomm.so");
    // With both flags set, two sources are copied to libqivcomm.so in turn and this later one
    // stays, so the order of the two blocks decides.
    if (files.communication) {
        wanted.emplace_back(lib + "/libqivcomm.so", "libqivcomm.so");
        wanted.emplace_back(lib + "/libZetcrypt.so", "libZetcrypt.so");
    }
    for (const auto& [from, name] : wanted) {
        if (contains(files.without, name))
            continue;
        if (!copyFile(from, folder + "/" + name))
            return false;
    }
    return true;
}

std::string makeTempFolder(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
    // mkdtemp replaces the six X in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        return "";
    return pattern;
}

void removeTree(const std::string& path)
{
    if (path.empty())
        return;
    // rm runs without a shell, so spaces or quotes in the path need no escaping.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/rm", "rm", "-rf", "--", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A missing file and an empty one both give an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the content of an existing file. fchmod sets the mode again because open applies the
// umask and leaves an existing file's mode alone: 0666 under umask 022 would end as 0644.
void writeFile(const std::string& path, const std::string& content, unsigned mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return;
    (void)!::write(fd, content.data(), content.size());
    ::fchmod(fd, mode);
    ::close(fd);
}

} // namespace Tivor::QivapiTest
