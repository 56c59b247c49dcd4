// The engine folder the facade's tests run against. Every engine library is opened by bare name
// from libZetutil's own folder, so the test assembles a folder of copies (the built libraries
// plus the recording doubles a row needs), opens that folder's libZetas by path and links no
// engine library itself. One folder per test process: libraries stay loaded under their path.
#pragma once

#include "RunChild.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace zetas_test {

namespace fs = std::filesystem;

inline const std::string kEngineLibDir = HX_ENGINE_LIB_DIR;
inline const std::string kDoublesDir = HX_ENGINE_TESTLIB_DIR "/zetas-doubles";
inline const std::string kTestLibDir = HX_ENGINE_TESTLIB_DIR;
inline const std::string kKitDir = HX_BINARY_DIR "/kit/";
inline const std::string kTestModuleDir = HX_BINARY_DIR "/testdata/pe/";
inline const std::string kPackager = HX_BINARY_DIR "/tools/hx_enginepack";

// A 68-byte test string of the kit's own, which its analysis plug-in is given to detect.
inline const std::string kTestString = "HALVEX-KIT-TEST-SIGNATURE/this-file-is-harmless/detect-me/0123456789";

inline std::string makeTempDir(const char* stem)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp");
    return pattern;
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void copyInto(const std::string& file, const std::string& folder)
{
    fs::copy_file(file, fs::path(folder) / fs::path(file).filename(), fs::copy_options::overwrite_existing);
}

class EngineFolder {
public:
    static EngineFolder& instance()
    {
        static EngineFolder* folder = new EngineFolder; // stays for the process, as its libraries do
        return *folder;
    }

    const std::string& path() const { return folder_; }
    std::string library(const std::string& name) const { return folder_ + "/" + name; }

    template <typename F>
    F zetas(const char* name) const
    {
        void* symbol = dlsym(zetas_, name);
        if (symbol == nullptr)
            throw std::runtime_error(std::string("libZetas lacks ") + name);
        return reinterpret_cast<F>(symbol);
    }

    // An entry of a library of the folder that is loaded now; null when it is not loaded.
    template <typename F>
    F loaded(const std::string& file, const char* name) const
    {
        void* handle = dlopen(library(file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return nullptr;
        void* symbol = dlsym(handle, name);
        dlclose(handle);
        return reinterpret_cast<F>(symbol);
    }

    // Puts another build of a library in place; the next load of that name opens it. A new file
    // takes the name, so a copy that is still mapped keeps its own bytes.
    void replace(const std::string& file) const
    {
        const fs::path target = fs::path(folder_) / fs::path(file).filename();
        const fs::path staged = target.string() + ".new";
        fs::copy_file(file, staged, fs::copy_options::overwrite_existing);
        fs::rename(staged, target);
    }

    // Whether this process has the folder's copy of a library mapped.
    bool mapped(const std::string& file) const
    {
        return readText("/proc/self/maps").find(library(file)) != std::string::npos;
    }

private:
    EngineFolder()
        : root_(makeTempDir("zetas"))
        , folder_(root_ + "/qivapi")
    {
        fs::create_directory(folder_);
        for (const auto& entry : fs::directory_iterator(kEngineLibDir))
            if (entry.path().extension() == ".so")
                copyInto(entry.path().string(), folder_);
        for (const char* set : {"services", "families"})
            for (const auto& entry : fs::directory_iterator(kDoublesDir + "/" + set))
                copyInto(entry.path().string(), folder_);
        // The copies go when the process ends; what is mapped stays readable until then.
        static std::string* removed = new std::string(root_);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(*removed, ignored);
        });
        zetas_ = dlopen(library("libZetas.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (zetas_ == nullptr)
            throw std::runtime_error(dlerror());
    }

    std::string root_;
    std::string folder_;
    void* zetas_ = nullptr;
};

// A base folder laid out by the packager. The plug-ins come from a folder of their own, so a
// row can add the test data manager and the scripted plug-in to the code container.
struct BaseFolder {
    std::string root = makeTempDir("zetas-base");
    std::string opts = root + "/opts";

    explicit BaseFolder(bool scripted = false)
    {
        const std::string plugins = root + "/plugins";
        fs::create_directory(plugins);
        for (const char* module : {"RIRAVI.DLL", "MSVCRT.DLL", "VORN80.DLL", "RARADAV.DLL", "VEVEZOZO.DLL",
                 "HXACCESS.DLL", "HXSCAN.DLL"})
            copyInto(kKitDir + module, plugins);
        std::string code = "HXACCESS.DLL,HXSCAN.DLL";
        if (scripted) {
            // The test data manager names HXTPLUG.DLL among the code modules to load.
            copyInto(kTestModuleDir + "raradav_test/RARADAV.DLL", plugins);
            copyInto(kTestModuleDir + "HXTPLUG.DLL", plugins);
            copyInto(kTestModuleDir + "HXTPLUGA.DLL", plugins);
            code = "HXACCESS.DLL,HXTPLUG.DLL,HXTPLUGA.DLL";
        }
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (const unsigned char c : kTestString) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        writeText(root + "/list", "1 100 1 1 0 " + hex + "\n");
        const engine_test::ChildResult laid = engine_test::runChild({kPackager, "layout", "--plugins", plugins,
            "--sigs", root + "/list", "--date", "20250101", "--code", code, opts});
        if (laid.status != 0)
            throw std::runtime_error("layout: " + laid.err);
    }
    ~BaseFolder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    BaseFolder(const BaseFolder&) = delete;
    BaseFolder& operator=(const BaseFolder&) = delete;
};

} // namespace zetas_test
