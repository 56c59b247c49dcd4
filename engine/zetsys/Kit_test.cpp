/*
 * Checks the kit's modules in two ways: by reading their import tables from disk and by loading
 * them. The import test parses each PE file itself and compares the names with the bridge's thunk
 * list, in both directions for the bridge module. The loading tests then build a generation from
 * the same folder and look at the native libraries and plug-in slots that result.
 */
#include "KitHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <sstream>

using namespace zetsys_test;

namespace {

// Import tables may spell a module name in any case, while the thunk list is searched with
// lower-case keys. The lambda takes unsigned char because tolower is undefined for negative
// values.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Answers 0 beyond the end of the file, which the loops in importsOf take as the end of a table.
uint32_t u32At(const std::vector<char>& bytes, size_t at)
{
    uint32_t value = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The imports of a PE32 file: module name (lower case) to the names it takes from it.
std::map<std::string, std::set<std::string>> importsOf(const std::vector<char>& file)
{
    std::map<std::string, std::set<std::string>> imports;
    // Offset 0x3C leads to the PE header. The section table follows 4 signature bytes, the 20-byte
    // file header and the optional header, whose size is stored at nt + 20.
    const uint32_t nt = u32At(file, 0x3C);
    const uint16_t sections = static_cast<uint16_t>(u32At(file, nt + 6));
    const uint16_t optionalSize = static_cast<uint16_t>(u32At(file, nt + 20));
    const size_t table = nt + 24 + optionalSize;
    // Turns a load address into a file offset through the section that covers it. With a section
    // at 0x1000 whose data starts at 0x400, 0x1234 becomes 0x634. An address outside every section
    // gives the file size, which callers treat as past the end.
    auto offsetOf = [&](uint32_t rva) -> size_t {
        for (uint16_t i = 0; i < sections; ++i) {
            const size_t s = table + 40u * i;
            const uint32_t va = u32At(file, s + 12);
            const uint32_t raw = u32At(file, s + 16);
            if (rva >= va && rva < va + std::max(raw, u32At(file, s + 8)))
                return u32At(file, s + 20) + (rva - va);
        }
        return file.size();
    };
    auto textAt = [&](uint32_t rva) {
        const size_t at = offsetOf(rva);
        return at < file.size() ? std::string(file.data() + at) : std::string();
    };
    // In a PE32 optional header the data directories start at 96, and the import directory is the
    // second 8-byte entry: 96 + 8 = 104.
    const uint32_t importRva = u32At(file, nt + 24 + 104);
    for (size_t d = offsetOf(importRva); d + 20 <= file.size() && u32At(file, d + 12) != 0; d += 20) {
        std::set<std::string>& names = imports[lower(textAt(u32At(file, d + 12)))];
        // Prefers the lookup table; if a module has none, the address table still holds the same
        // values on disk.
        const uint32_t thunks = u32At(file, d) != 0 ? u32At(file, d) : u32At(file, d + 16);
        // A set top bit means import by ordinal, which has no name to collect. Otherwise the value
        // leads to a two-byte hint, skipped by the + 2, and then the name.
        for (size_t t = offsetOf(thunks); t + 4 <= file.size() && u32At(file, t) != 0; t += 4)
            if (!(u32At(file, t) & 0x80000000u))
                names.insert(textAt(u32At(file, t) + 2));
    }
    return imports;
}

// Matches upper-case ".DLL" only and sorts, since readdir promises no order. A folder that cannot
// be opened gives an empty list, which the module count in the import test catches.
std::vector<std::string> kitModules()
{
    std::vector<std::string> names;
    if (DIR* folder = opendir(kKitDir.c_str())) {
        while (dirent* entry = readdir(folder))
            if (std::strstr(entry->d_name, ".DLL") != nullptr)
                names.push_back(entry->d_name);
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The bridge's list: engine module to the names it re-exports.
std::map<std::string, std::set<std::string>> thunkList()
{
    std::ifstream in(HX_SOURCE_DIR "/engine/plugins/riravi/thunks.list");
    std::map<std::string, std::set<std::string>> listed;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string module;
        std::string name;
        words >> module >> name;
        listed[module].insert(name);
    }
    return listed;
}

} // namespace

TEST(Kit, ImportsGoOnlyToEngineModulesThroughTheBridgesList)
{
    const auto listed = thunkList();
    ASSERT_FALSE(listed.empty());
    const std::set<std::string> kitNames = {"raradav.dll"};
    // Names of engine modules the loader does not send to the bridge are imported from the
    // bridge by its own name.
    std::set<std::string> bridged;
    // Pools the names of all modules, because an import from riravi.dll no longer tells which
    // engine module it belongs to.
    for (const auto& [from, names] : listed)
        bridged.insert(names.begin(), names.end());
    const std::vector<std::string> modules = kitModules();
    ASSERT_GE(modules.size(), 8u);
    for (const std::string& module : modules) {
        const auto imports = importsOf(readFile(kKitDir + module));
        for (const auto& [from, names] : imports) {
            if (kitNames.count(from) != 0)
                continue;
            if (from == "riravi.dll" && module != "RIRAVI.DLL") {
                for (const std::string& name : names)
                    EXPECT_EQ(bridged.count(name), 1u) << module << " imports riravi.dll!" << name;
                continue;
            }
            // Has to be fatal: listed.at(from) below would throw for an unknown module.
            ASSERT_EQ(listed.count(from), 1u) << module << " imports from " << from;
            for (const std::string& name : names)
                EXPECT_EQ(listed.at(from).count(name), 1u) << module << " imports " << from << "!" << name;
        }
    }
    // The bridge imports every listed name, and exactly those.
    EXPECT_EQ(importsOf(readFile(kKitDir + "RIRAVI.DLL")), listed);
}

TEST(Kit, EveryModuleLoadsWithTheNativeLibrariesBesideLibZetutil)
{
    const std::string folder = engineLibraryFolder();
    // RTLD_NOLOAD only finds a library that is already in the process. Were it present now, the
    // check at the end would prove nothing.
    ASSERT_EQ(dlopen((folder + "/libZetxs.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the test must not hold libZetxs itself";
    // The bridge first, then the data manager that the analysis module imports from.
    std::vector<std::string> others;
    for (const std::string& module : kitModules())
        if (module != "RIRAVI.DLL" && module != "RARADAV.DLL")
            others.push_back(kKitDir + module);
    Generation g;
    g.loadKitBase(others);
    for (const std::string& module : kitModules())
        EXPECT_NE(g.module(module.c_str()), nullptr) << module;
    void* xs = dlopen((folder + "/libZetxs.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(xs, nullptr);
    if (xs != nullptr)
        dlclose(xs);
}

TEST(Kit, AGenerationGivesEachLayerItsSlots)
{
    KitClient kit;
    ASSERT_NE(kit.access->platforms, nullptr);
    const CLID_ARRAY* access = kit.access->platforms->table;
    ASSERT_EQ(access->count, 0x21u);
    // The table is one longer than its highest used slot, 0x20, and the unused slots in between
    // hold 0.
    for (uint32_t slot = 0; slot < access->count; ++slot)
        EXPECT_EQ(access->instances[slot] != 0, slot == 1 || slot == 10 || slot == 0x10 || slot == 0x12 || slot == 0x20) << slot;
    const CLID_ARRAY* analysis = kit.analyzer->platforms->table;
    ASSERT_EQ(analysis->count, 2u);
    EXPECT_NE(analysis->instances[1], 0u);
    SYS_CLID* id = nullptr;
    ASSERT_EQ(ID_Initialize(&id), ZET_OK);
    ASSERT_EQ(ID_Update(id, SYS_KIND_GENERATION, kit.generation().loader(), 4, 0), ZET_OK);
    ASSERT_NE(id->platforms, nullptr);
    EXPECT_EQ(id->platforms->table->count, 0u);
    EXPECT_EQ(ID_FreeFunctionality(id, SYS_KIND_GENERATION, kit.generation().loader(), 4, 0), ZET_OK);
    EXPECT_EQ(ID_Finalize(id), ZET_OK);
}
