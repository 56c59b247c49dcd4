/*
 * Tests the locale, version and system information functions on prepared input: environment
 * variables for the locale, and small files in a temporary folder for os-release and mountinfo.
 * Where the result depends on the machine, as with uname, the host name and the interfaces, the
 * tests compare with a direct system call or check only the form. The cached values live as long
 * as the process, which matters for the order of calls.
 */
#include "Tivor/Util/SystemISOLocale.h"
#include "Tivor/Util/SystemInfo.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using Tivor::OSInfo;
using Tivor::SystemISOLocale;
using Tivor::Util::SystemInfo;

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    // A null lang leaves all the variables unset.
    explicit LocaleEnvironment(const char* lang)
    {
        for (const char* name : Names) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // An empty optional stands for a variable that was not set, so that the destructor
            // removes it instead of setting it to an empty text.
            _saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        if (lang != nullptr)
            ::setenv("LANG", lang, 1);
    }
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : _saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    static constexpr const char* Names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> _saved;
};

TEST(SystemISOLocale, LocaleFromEnvironment)
{
    struct Case {
        const char* lang;
        bool found;
        const char* iso;
        const char* key;
    };
    // The platform layer turns "pt_BR.UTF-8" into the hyphenated form that the table's "pt-BR" key
    // matches. Chinese has no key, and "pt" without a region is shorter than the Portuguese keys,
    // so both leave the strings empty.
    const Case cases[] = {
        {"pt_BR.UTF-8", true, "por-BR", "pt-BR"},
        {"pt_PT.UTF-8", true, "por", "pt-PT"},
        {"de_DE.UTF-8", true, "ger", "de"},
        {"en_US.UTF-8", true, "eng", "en"},
        {"sv_SE", true, "swe", "sv"},
        {"zh_CN.UTF-8", false, "", ""},
        {"pt", false, "", ""},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so each case starts from the restored environment.
        LocaleEnvironment env(c.lang);
        std::string iso;
        std::string key;
        EXPECT_EQ(SystemISOLocale::getSystemISOLocale(true, iso), c.found) << c.lang;
        EXPECT_EQ(SystemISOLocale::getSystemISOLocale(false, key), c.found) << c.lang;
        EXPECT_EQ(iso, c.iso) << c.lang;
        EXPECT_EQ(key, c.key) << c.lang;
    }
}

TEST(SystemISOLocale, NoMatchKeepsWhatTheCallerPassed)
{
    LocaleEnvironment env("zh_CN.UTF-8");
    std::string out = "eng";
    // True although the table has no Chinese entry: the result only says that the string is not
    // empty, and "eng" was there before the call.
    EXPECT_TRUE(SystemISOLocale::getSystemISOLocale(true, out));
    EXPECT_EQ(out, "eng");
    std::string raw;
    EXPECT_TRUE(SystemISOLocale::getRawSystemISOLocale(raw));
    EXPECT_EQ(raw, "zh-CN");
}

TEST(SystemISOLocale, TableIsInByteOrder)
{
    // In byte order '-' comes before '_', so "pt-BR" and "pt-PT" precede "pt_br" and "pt_pt". A
    // new language changes this count, and possibly the first or last key below.
    ASSERT_EQ(SystemISOLocale::convert_table.size(), 16u);
    EXPECT_EQ(SystemISOLocale::convert_table.begin()->first, "da");
    EXPECT_EQ(SystemISOLocale::convert_table.rbegin()->first, "sv");
    std::string out;
    // The comparison is case-sensitive, so the lower-case spelling with an underscore needs its
    // own entry in the table.
    EXPECT_TRUE(SystemISOLocale::matchLanguage("pt_br", true, out));
    EXPECT_EQ(out, "por-BR");
}

TEST(OSInfo, VersionFromOsRelease)
{
    hx::test::TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        bool known;
        int major;
        int minor;
        bool catalina;
    };
    // "22.04" gives minor 4 because the leading zero is dropped, and "12" is expected to give
    // minor 0. 10.14.6 and 10.15.7 lie on either side of the limit. The entry without a VERSION_ID
    // keeps the -1 values, which shows that a failure leaves both outputs alone.
    const Case cases[] = {
        {"debian", "ID=debian\nVERSION_ID=\"12\"\n", true, 12, 0, true},
        {"ubuntu", "ID=ubuntu\nVERSION_ID=\"22.04\"\n", true, 22, 4, true},
        {"fedora", "ID=fedora\nVERSION_ID=39\n", true, 39, 0, true},
        {"old", "VERSION_ID=\"10.14.6\"\n", true, 10, 14, false},
        {"catalina", "VERSION_ID=10.15.7\n", true, 10, 15, true},
        {"rolling", "ID=arch\n", false, -1, -1, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        hx::test::writeFile(path, c.text);
        int major = -1;
        int minor = -1;
        EXPECT_EQ(OSInfo::getProductVersion_OSX(major, minor, path), c.known) << c.name;
        EXPECT_EQ(major, c.major) << c.name;
        EXPECT_EQ(minor, c.minor) << c.name;
        EXPECT_EQ(OSInfo::isCatalinaOrNewer_OSX(path), c.catalina) << c.name;
    }
    int major = -1;
    int minor = -1;
    EXPECT_FALSE(OSInfo::getProductVersion_OSX(major, minor, dir / "missing"));
}

TEST(SystemInfo, OsFamilyFromOsRelease)
{
    hx::test::TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        int family;
    };
    // "like-words-only" shows that ID_LIKE is matched by whole words, "centos" that a fedora in
    // ID_LIKE does not give family 1, and "no-id" that NAME is not consulted.
    const Case cases[] = {
        // Debian and its derivatives are of the Ubuntu family.
        {"debian", "NAME=\"Debian GNU/Linux\"\nID=debian\n", 2},
        {"ubuntu", "NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n", 2},
        {"fedora", "NAME=\"Fedora Linux\"\nID=fedora\n", 1},
        {"quoted", "ID=\"ubuntu\"\n", 2},
        {"mint", "ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n", 2},
        {"raspbian", "ID=raspbian\nID_LIKE=debian\n", 2},
        {"like-words-only", "ID=other\nID_LIKE=\"notdebian ubuntu-ish\"\n", 0},
        {"centos", "ID=\"centos\"\nID_LIKE=\"rhel fedora\"\n", 0},
        {"no-id", "NAME=debian\n", 0},
    };
    for (const Case& c : cases) {
        hx::test::writeFile(dir / c.name, c.text);
        const auto info = SystemInfo::getOSInfo(dir / c.name);
        EXPECT_EQ(info.family, c.family) << c.name;
        // uname describes the running machine and not the prepared file, so this test passes only
        // on Linux.
        EXPECT_STREQ(info.uname.sysname, "Linux");
        EXPECT_EQ(info.version, info.uname.release);
        EXPECT_FALSE(info.version.empty());
    }
    // A missing file reads like one without an ID, so the family keeps its default.
    EXPECT_EQ(SystemInfo::getOSInfo(dir / "missing").family, 0);
}

TEST(SystemInfo, NetworkMountsFromMountInfo)
{
    hx::test::TempDir dir;
    // The file system type follows the lone hyphen. The cifs line has an optional field,
    // "shared:21", before that hyphen, which the parser has to skip, and writes the blank in its
    // mount point as the octal escape \040.
    hx::test::writeFile(dir / "mountinfo",
                        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                        "41 22 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
                        "42 22 0:51 / /mnt/my\\040win rw shared:21 - cifs //host/c rw\n"
                        "43 22 0:52 / /run/user/0 rw - tmpfs tmpfs rw\n");
    // The ext4 and tmpfs lines are left out, and the others keep the order of the file.
    EXPECT_EQ(SystemInfo::networkMountsList(dir / "mountinfo"), (SystemInfo::stringList{"/mnt/share", "/mnt/my win"}));

    hx::test::LogCapture log("main");
    EXPECT_TRUE(SystemInfo::networkMountsList(dir / "missing").empty());
    EXPECT_TRUE(log.contains("ERROR Failed to get network mounts list: "));
}

TEST(SystemInfo, MuidFallsBackWithoutEngineAndStays)
{
    // The capture has to be in place before the first getMuid of the process: the fallback is
    // cached, so the error is logged by that call alone. An earlier call elsewhere in the same
    // process would make the count below 0.
    hx::test::LogCapture log("main");
    EXPECT_EQ(SystemInfo::getMuid(), "00000000000000000000000000000000");
    EXPECT_EQ(SystemInfo::getMuid(), "00000000000000000000000000000000");
    EXPECT_EQ(log.count("ERROR *** Error *** Getting MUID"), 1u);
}

TEST(SystemInfo, HostNameAndInterfaces)
{
    char name[256] = {};
    ::gethostname(name, sizeof(name) - 1);
    EXPECT_EQ(SystemInfo::getHostName(), name);

    const auto interfaces = SystemInfo::getNetworkInterfaces();
    // A machine without suitable interfaces gives empty lists, and the loops then check nothing.
    for (const auto& entry : interfaces.first) {
        const auto comma = entry.find(',');
        ASSERT_NE(comma, std::string::npos) << entry;
        // Six bytes make 12 hex digits and 5 colons, 17 characters in all.
        EXPECT_EQ(entry.size() - comma - 1, 17u) << entry; // aa:bb:cc:dd:ee:ff
    }
    for (const auto& address : interfaces.second)
        EXPECT_EQ(address.find('%'), std::string::npos) << address;
}

} // namespace
