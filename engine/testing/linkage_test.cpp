// How the engine's shared libraries are linked: each binds its own exported functions,
// and none imports a 32-bit-offset file call.
#include "RunChild.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

namespace {

TEST(EngineLinkage, SameNamedExportsReachTheirOwnCopy)
{
    // Both probes are loaded with global visibility, the first one ahead in the lookup order. A
    // call in the second that went through the ordinary symbol lookup could therefore land in the
    // first one's function of the same name.
    void* first = dlopen(HX_PROBE_A, RTLD_NOW | RTLD_GLOBAL);
    void* second = dlopen(HX_PROBE_B, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(first, nullptr) << dlerror();
    ASSERT_NE(second, nullptr) << dlerror();
    using Caller = int (*)();
    auto callA = reinterpret_cast<Caller>(dlsym(first, "hx_probe_a_calls"));
    auto callB = reinterpret_cast<Caller>(dlsym(second, "hx_probe_b_calls"));
    ASSERT_NE(callA, nullptr);
    ASSERT_NE(callB, nullptr);
    // Different results tell the copies apart: 1 and 2 mean that each caller reached its own.
    EXPECT_EQ(callA(), 1);
    EXPECT_EQ(callB(), 2);
    dlclose(second);
    dlclose(first);
}

// The calls that take or give file offsets: with 32-bit offsets a file over 2 GiB fails.
TEST(EngineLinkage, NoEngineLibraryImportsA32BitOffsetCall)
{
    // With 64-bit offsets glibc's headers redirect these calls to names such as open64 or fstat64,
    // so a plain name among the imports shows code built without them.
    const std::set<std::string> narrow = {"open", "openat", "creat", "stat", "fstat", "lstat", "fstatat", "mmap",
        "ftruncate", "truncate", "readdir", "lseek", "pread", "pwrite", "fopen", "freopen", "fseeko", "ftello",
        "statfs", "fstatfs", "scandir", "glob", "__xstat", "__fxstat", "__lxstat"};
    size_t libraries = 0;
    std::vector<std::filesystem::directory_entry> entries;
    for (const char* folder : {HX_ENGINE_LIB_DIR, HX_ENGINE_DAEMON_DIR})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            entries.push_back(entry);
    for (const auto& entry : entries) {
        const std::string path = entry.path().string();
        // Only the last suffix counts: libx.so is examined, while libx.so.1 has the extension .1
        // and is passed over.
        if (entry.path().extension() != ".so")
            continue;
        ++libraries;
        const engine_test::ChildResult nm = engine_test::runChild({"/usr/bin/nm", "-D", "--undefined-only", path});
        ASSERT_EQ(nm.status, 0) << path << ": " << nm.err;
        std::istringstream lines(nm.out);
        std::string type;
        std::string symbol;
        // An undefined symbol has no address column, so each line of nm is just two words, the
        // type letter and the name.
        while (lines >> type >> symbol) {
            // Cuts the version suffix: open@VERSION becomes open and is found in the set, while
            // open64@VERSION becomes open64 and is not. A name without @ is kept whole, as find
            // then gives npos.
            const std::string name = symbol.substr(0, symbol.find('@'));
            EXPECT_EQ(narrow.count(name), 0u) << path << " imports " << symbol;
        }
    }
    // Without a lower bound, a folder holding no libraries would let the test pass with nothing
    // examined.
    EXPECT_GE(libraries, 6u);
}

} // namespace
