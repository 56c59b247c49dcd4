// A whole base folder of the kit for tests that analyse and update: the plug-in family's three
// containers, the data container, the default signature set, and the signature sets and
// containers that updates bring.
#pragma once

#include "BaseFolder.h"
#include "KitFiles.h"
#include "MemoryElementRecord.h"
#include "ResultCodes.h"
#include "zetcoord.h"
#include "zetcoord_layers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coord_test {

// A 68-byte test string of the kit's own, which the kit's analysis plug-in is given to detect.
inline const std::string kTestString = "HALVEX-KIT-TEST-SIGNATURE/this-file-is-harmless/detect-me/0123456789";
inline const Bytes kEmptyContainer = {'P', 'l', 'g', 0, 0, 0, 0, 0};
constexpr uint32_t kLayoutDate = 20250101;

inline void storeBody(const std::string& path, const Bytes& body, uint32_t kinds, uint32_t date = kLayoutDate)
{
    const OPTIMIZED_ENTRY entry {1, path.c_str()};
    EXPECT_EQ(OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, date, kinds), ZET_OK);
}

// The kit modules packed into one plug-in container.
inline Bytes packModules(const TempDir& dir, const std::vector<std::string>& modules)
{
    const std::string container = dir.path + "/modules.plg";
    std::vector<std::string> argv = {kPackager, "container", container};
    argv.insert(argv.end(), modules.begin(), modules.end());
    const ChildResult packed = runChild(argv);
    EXPECT_EQ(packed.status, 0) << packed.err;
    Bytes bytes = readBytes(container);
    unlink(container.c_str());
    return bytes;
}

// The whole base folder: manager, utility and code containers of the plug-in family and an
// empty data container.
inline void storeLayout(BaseFolder& folder)
{
    folder.storeManager();
    storeBody(folder.base + "0x10000015.UTIL", kEmptyContainer, 0x2C);
    storeBody(folder.base + "0x1000000D.DAT", kEmptyContainer, OPTIMIZED_KIND_DAT);
    storeBody(folder.base + "0x10000015.CODE",
        packModules(folder.dir, {kKitDir + "HXACCESS.DLL", kKitDir + "HXSCAN.DLL"}), 0x2C);
}

// A kit signature set: each pattern {identifier, bytes} at offset 0, class 100.
inline Bytes buildSignatureSet(const TempDir& dir, const std::vector<std::pair<uint32_t, std::string>>& patterns)
{
    static const char digits[] = "0123456789abcdef";
    std::string list;
    for (const auto& [identifier, bytes] : patterns) {
        std::string hex;
        for (const unsigned char c : bytes) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        list += std::to_string(identifier) + " 100 1 1 0 " + hex + "\n";
    }
    const std::string listPath = dir.path + "/set.txt";
    writeBytes(listPath, textBytes(list));
    const std::string set = dir.path + "/set.sig";
    const ChildResult built = runChild({kPackager, "sigset", listPath, set});
    EXPECT_EQ(built.status, 0) << built.err;
    Bytes bytes = readBytes(set);
    unlink(listPath.c_str());
    unlink(set.c_str());
    return bytes;
}

// The kit's signature set holding the test string (identifier 1), stored as the default set.
inline void storeTestSet(BaseFolder& folder)
{
    storeBody(folder.base + "0x10000001.SIG", buildSignatureSet(folder.dir, {{1, kTestString}}), OPTIMIZED_KIND_SIG);
}

// Runs the packager with one file per part (`option`, then `prefix(i)` + the file + `suffix(i)`)
// and gives back what it wrote.
template <typename Part>
Bytes runPackager(const TempDir& dir, std::vector<std::string> argv, const char* option, const std::vector<Part>& parts)
{
    std::vector<std::string> files;
    for (const Part& part : parts) {
        files.push_back(dir.path + "/part" + std::to_string(files.size()));
        writeBytes(files.back(), part.data);
        argv.push_back(option);
        argv.push_back(part.prefix() + files.back() + part.suffix());
    }
    const std::string out = dir.path + "/packed.out";
    argv.push_back(out);
    const ChildResult built = runChild(argv);
    EXPECT_EQ(built.status, 0) << built.err;
    Bytes bytes = readBytes(out);
    for (const std::string& file : files)
        unlink(file.c_str());
    unlink(out.c_str());
    return bytes;
}

struct ContainerItem {
    uint32_t fileType;
    uint32_t kinds;
    Bytes data;
    std::string prefix() const { return std::to_string(fileType) + ":" + std::to_string(kinds) + ":"; }
    std::string suffix() const { return ""; }
};

// The kit's signature container, written by the packager.
inline Bytes buildSignatureContainer(
    const TempDir& dir, uint32_t date, uint32_t kinds, const std::vector<ContainerItem>& items)
{
    return runPackager(dir, {kPackager, "sigcontainer", "--date", std::to_string(date), "--kinds", std::to_string(kinds)},
        "--item", items);
}

struct PackageMember {
    uint32_t identifier;
    Bytes data;
    std::string flags; // "", ":withheld", ":key=5A"
    std::string prefix() const { return std::to_string(identifier) + ":"; }
    std::string suffix() const { return flags; }
};

// An update package, written by the packager.
inline Bytes buildPackage(const TempDir& dir, const std::vector<PackageMember>& members)
{
    return runPackager(dir, {kPackager, "package"}, "--member", members);
}

// The access layer's open record for a file or memory element.
struct FileOpen {
    uint32_t zero = 0;
    uint32_t size = 20;
    uint32_t one = 1;
    uint32_t mode = 1;
    const void* record = nullptr;
};

constexpr uint32_t kMemoryElements = 0x1000000A;

// A memory element of an instance, opened with an analysis configuration for it; closed in order.
struct MemoryAnalysis {
    COORD_CLID* instance;
    std::string bytes;
    engine_test::BufferRecord buffer;
    FileOpen open;
    ACCESS_FIND_RECORD* record = nullptr;
    ZETFWDAT_OBJECT* found = nullptr;
    ZETFWDAT_OBJECT* element = nullptr;
    ZETFWDAT_OBJECT* config = nullptr;

    MemoryAnalysis(COORD_CLID* owner, std::string text)
        : instance(owner)
        , bytes(std::move(text))
    {
        buffer.address = bytes.data();
        buffer.length = static_cast<uint32_t>(bytes.size());
        open.record = &buffer;
        EXPECT_EQ(COORD_ACCESS_FindFirst(instance, kMemoryElements, nullptr, nullptr, &record, &found), ZET_OK);
        EXPECT_EQ(COORD_ACCESS_Open(instance, kMemoryElements, found, &open, &element), ZET_OK);
        EXPECT_EQ(COORD_ANALYZER_AnalysisConfigCreate(instance, element, &config), ZET_OK);
    }
    ~MemoryAnalysis() { close(); }
    MemoryAnalysis(const MemoryAnalysis&) = delete;
    MemoryAnalysis& operator=(const MemoryAnalysis&) = delete;

    // The identifier of the pattern the last analysis detected, or 0.
    uint32_t detected() const
    {
        uint32_t word = 0;
        uint32_t size = sizeof word;
        if (ZETFWDAT_GetValue(config, 0x0401011A, &word, &size) != ZET_OK)
            return 0;
        auto* detection = reinterpret_cast<ZETFWDAT_OBJECT*>(static_cast<uintptr_t>(word));
        uint32_t identifier = 0;
        size = sizeof identifier;
        EXPECT_EQ(ZETFWDAT_GetValue(detection, 0x0402012D, &identifier, &size), ZET_OK);
        return identifier;
    }
    void close()
    {
        if (config != nullptr) {
            EXPECT_EQ(COORD_ANALYZER_AnalysisConfigFree(instance, config), ZET_OK);
        }
        if (element != nullptr) {
            EXPECT_EQ(COORD_ACCESS_Close(instance, element), ZET_OK);
        }
        if (found != nullptr) {
            EXPECT_EQ(COORD_ACCESS_ReleaseAccessElement(instance, found), ZET_OK);
        }
        if (record != nullptr) {
            EXPECT_EQ(COORD_ACCESS_FindClose(instance, record), ZET_OK);
        }
        config = element = found = nullptr;
        record = nullptr;
    }
};

} // namespace coord_test
