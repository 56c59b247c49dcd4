// The install step (cmake --install of the top-level build, as ./run.sh runs it): the engine
// files it lays down are exactly the ones the build lists, the packaged files are readable
// data, nothing made for the tests comes along, and the installation provisions a data folder.
#include "KitInstallation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kit_test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> listedEngineFiles()
{
    std::istringstream lines(readText(outputRoot() + "/engine_installed_files.txt"));
    std::set<std::string> files;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            files.insert(line);
    return files;
}

TEST(EngineInstallation, HoldsTheListedEngineFilesAndNothingOfTheTests)
{
    TempDir dir;
    const std::string app = dir / "app";
    const engine_test::ChildResult installed
        = engine_test::runChild({HX_CMAKE_COMMAND, "--install", outputRoot(), "--prefix", app});
    ASSERT_EQ(installed.status, 0) << installed.err;

    const std::set<std::string> listed = listedEngineFiles();
    ASSERT_FALSE(listed.empty());
    std::set<std::string> engineFiles;
    for (const auto& entry : fs::recursive_directory_iterator(app + "/qivapi"))
        if (!entry.is_directory())
            engineFiles.insert(fs::relative(entry.path(), app).string());
    EXPECT_EQ(engineFiles, listed);

    EXPECT_EQ(namesIn(app + "/qivapi/opts"), packagedNames());
    EXPECT_EQ(statOf(app + "/qivapi/opts").st_mode & 07777, 0755u);
    for (const char* name : kPackaged)
        EXPECT_EQ(statOf(app + "/qivapi/opts/" + name).st_mode & 07777, 0644u) << name;

    for (const auto& entry : fs::recursive_directory_iterator(app)) {
        const fs::path relative = fs::relative(entry.path(), app);
        for (const auto& part : relative) {
            EXPECT_NE(part, "testing") << relative;
            EXPECT_NE(part, "testdata") << relative;
        }
        EXPECT_NE(relative.filename(), "libHxpetest.so") << relative;
        EXPECT_NE(relative.filename(), "HXTPLUG.DLL") << relative;
    }

    // The installation provisions a data folder whose packaged files pass the integrity check.
    const std::string data = dir / "data";
    const engine_test::ChildResult provisioned = provision(data, app);
    ASSERT_EQ(provisioned.status, 0) << provisioned.err;
    EXPECT_EQ(namesIn(data + "/qivapi/opts"), packagedNames());
    EXPECT_EQ(statOf(data + "/qivapi/opts").st_mode & 07777, 0700u);
    for (const char* name : kPackaged) {
        const std::string file = data + "/qivapi/opts/" + name;
        EXPECT_EQ(statOf(file).st_mode & 07777, 0600u) << name;
        EXPECT_EQ(readText(file), readText(app + "/qivapi/opts/" + name)) << name;
        const engine_test::ChildResult checked = engine_test::runChild({packager(), "check", file});
        EXPECT_EQ(checked.out, "ok\n") << name << checked.err;
    }
}

} // namespace
} // namespace kit_test
