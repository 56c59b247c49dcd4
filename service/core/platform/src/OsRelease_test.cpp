/*
 * Runs the os-release lookup on small files written to a temporary directory, and unquote on plain
 * strings. Expected values are given per distribution in a table, so a new format needs only a new
 * row.
 */
#include "Tivor/Platform/OsRelease.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Platform;

struct Release {
    const char* name;
    const char* text;
    const char* id;
    const char* version; // nullptr: none
};

// The rows cover a quoted whole number, a quoted dotted version, an unquoted number and no version
// at all. The ubuntu row also has ID_LIKE, which a lookup of ID must not pick up.
const Release Releases[] = {
    {"debian",
     "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n",
     "debian", "12.0"},
    {"ubuntu", "NAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\nID=ubuntu\nID_LIKE=debian\n", "ubuntu", "22.04"},
    {"fedora", "NAME=\"Fedora Linux\"\nVERSION_ID=39\nID=fedora\n", "fedora", "39.0"},
    {"no-version", "ID=arch\n", "arch", nullptr},
};

TEST(OsRelease, FixturesGiveIdAndVersion)
{
    hx::test::TempDir dir;
    for (const Release& r : Releases) {
        const std::string path = dir / r.name;
        hx::test::writeFile(path, r.text);
        EXPECT_EQ(osReleaseValue("ID", path).value_or("?"), r.id) << r.name;
        const auto version = osVersion(path);
        if (r.version == nullptr)
            EXPECT_FALSE(version.has_value()) << r.name;
        else
            EXPECT_EQ(version.value_or("?"), r.version) << r.name;
    }
}

TEST(OsRelease, KeyMustStartTheLine)
{
    hx::test::TempDir dir;
    // ID_LIKE comes first but fails the "ID=" prefix, and the first of the two real ID lines wins.
    hx::test::writeFile(dir / "r", "VERSION_CODENAME=x\nID_LIKE=debian\nID=first\nID=second\n");
    EXPECT_EQ(osReleaseValue("ID", dir / "r").value_or("?"), "first");
}

TEST(OsRelease, MissingFileGivesNothing)
{
    hx::test::TempDir dir;
    EXPECT_FALSE(osReleaseValue("ID", dir / "missing").has_value());
    EXPECT_FALSE(osVersion(dir / "missing").has_value());
}

TEST(OsRelease, Unquote)
{
    EXPECT_EQ(unquote("\"12\""), "12");
    EXPECT_EQ(unquote("'12'"), "12");
    // Mismatched quotes are left in place.
    EXPECT_EQ(unquote("\"12'"), "\"12'");
    EXPECT_EQ(unquote("\""), "\"");
    EXPECT_EQ(unquote(""), "");
}

} // namespace
