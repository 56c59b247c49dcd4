// Helpers for the library's tests: buffers, files, outside tools run as child processes.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "zetfcmp.h"

extern char** environ;

namespace zftest {

using Bytes = std::vector<uint8_t>;

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Bytes that deflate only a little, reproducible from the seed.
inline Bytes noisy(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 7 == 0 ? rng() : 'a' + i % 13);
    return b;
}

// Runs a program by absolute path with an argument vector, in a folder, with standard
// output to a file; the exit status, or -1.
inline int run(const std::vector<std::string>& argv, const std::string& dir, const std::string& out = "/dev/null",
               const std::string& in = "/dev/null") {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string tempDir() {
    char tmpl[] = "/tmp/zetfcmp.XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

// One archive built in memory by the library's own writer.
inline Bytes buildZip(const std::vector<std::pair<std::string, Bytes>>& items, int level = 0, bool descriptors = false) {
    ZipBuilder* b = CZIP_Initialize(0);
    CZIP_Options(b, 1, level);
    if (descriptors) CZIP_Options(b, 9, 1, 1);
    for (const auto& [name, data] : items) CZIP_Append(b, name.c_str(), data.data(), static_cast<int32_t>(data.size()));
    int32_t size = 0;
    CZIP_GetBuffer(b, nullptr, &size);
    Bytes out(static_cast<size_t>(size));
    CZIP_GetBuffer(b, out.data(), &size);
    CZIP_Finalize(b);
    return out;
}

// Every item of an archive as name and bytes, walked with the reader.
// Items larger than 16 MiB are listed without their bytes.
inline std::vector<std::pair<std::string, Bytes>> extractAll(Bytes archive, int* failures = nullptr,
                                                             int maxItems = 100000) {
    std::vector<std::pair<std::string, Bytes>> items;
    VFILE* f = VOpen(archive.data(), static_cast<int32_t>(archive.size()), "rb");
    ZipHandle* z = ZIP_open(f);
    int failed = 0;
    for (int guard = 0; z && guard < maxItems; ++guard) {
        int32_t n = ZIP_size(z);
        if (n > (16 << 20)) n = 0;
        Bytes data(n > 0 ? static_cast<size_t>(n) : 0);
        if (n > 0 && ZIP_decompress2(z, data.data(), n) != n) ++failed;
        items.emplace_back(ZIP_name(z), data);
        if (ZIP_next(z) != 0) break;
    }
    if (failures) *failures = failed;
    ZIP_close(z);
    VClose(f);
    return items;
}

// The fuzz seeds in <dir>/seeds that have a list of what they hold in <dir>/members/<stem>.txt:
// each seed's file name (its stem and `extension`) with the list's path, in the folder's order.
inline std::vector<std::pair<std::string, std::string>> listedSeeds(const std::string& dir,
                                                                    const std::string& extension) {
    std::vector<std::pair<std::string, std::string>> seeds;
    DIR* d = opendir((dir + "/members").c_str());
    if (!d) return seeds;
    while (dirent* e = readdir(d)) {
        const std::string list = e->d_name;
        if (list.size() < 5 || list.substr(list.size() - 4) != ".txt") continue;
        seeds.emplace_back(list.substr(0, list.size() - 4) + extension, dir + "/members/" + list);
    }
    closedir(d);
    return seeds;
}

}  // namespace zftest
