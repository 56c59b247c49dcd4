// The texts the cloud set-up builds: the managers' proxy text and the report identifier.
#include "LoadedQivapi.h"

#include <cstdint>
#include <ctime>

namespace Tivor::QivapiTest {
namespace {

// Calls the library's text builders by their exported names and compares the finished strings byte
// for byte. The proxy rows vary the two flags and the credentials, and each text that comes back
// is returned through the library's own release function. The identifier test passes a fixed time,
// so its expected text can be written out.
class CloudTextsTest : public LoadedQivapiTest {};

TEST_F(CloudTextsTest, ProxyTextTable)
{
    load();
    auto create = fn<char* (*)(const char*, const char*, const char*, std::uint16_t, std::uint32_t, std::uint32_t)>(
        "createEscapedProxyString");
    auto release = fn<void (*)(void*)>("Pfree");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(release, nullptr);

    struct Row {
        const char* name;
        const char* user;
        const char* password;
        std::uint32_t isProtected;
        std::uint32_t used;
        const char* expected;  // null: no proxy text
    };
    // In the password each colon gets a 0xFF byte before it, while the colon that joins user and
    // password stays bare, so a reader can tell them apart.
    const Row rows[] = {
        {"no proxy", "u", "p", 1, 0, nullptr},
        {"unprotected", "u", "p", 0, 1, "@proxy.example:3128"},
        {"protected", "u", "pw", 1, 1, "u:pw@proxy.example:3128"},
        {"colon in the password", "u", "p:w", 1, 1, "u:p\xFF:w@proxy.example:3128"},
        {"every colon escaped", "u", ":a::", 1, 1, "u:\xFF:a\xFF:\xFF:@proxy.example:3128"},
        {"empty user", "", "p", 1, 1, ":p@proxy.example:3128"},
    };
    for (const Row& row : rows) {
        // A used flag of 0 wins over the protected flag: the first row has credentials and
        // protection set and still yields null.
        char* text = create(row.user, row.password, "proxy.example", 3128, row.isProtected, row.used);
        if (row.expected == nullptr) {
            EXPECT_EQ(text, nullptr) << row.name;
            continue;
        }
        ASSERT_NE(text, nullptr) << row.name;
        EXPECT_EQ(std::string(text), row.expected) << row.name;
        release(text);
    }
}

TEST_F(CloudTextsTest, ReportIdentifierCarriesTheTimeBytesByPosition)
{
    load();
    auto at = fn<void (*)(std::uint32_t, char*)>("CreateGUIDAt");
    ASSERT_NE(at, nullptr);
    char id[37] = {};
    // Bytes, least significant first: 0 = 0x44, 1 = 0x33, 2 = 0x22, 3 = 0x11.
    at(0x11223344u, id);
    // By byte number the groups read 0202-13-20-31-020202, so every byte of the time can be
    // checked at several places.
    EXPECT_STREQ(id, "44224422-3311-2244-1133-442244224422");

    auto now = fn<void (*)(char*)>("CreateGUID");
    ASSERT_NE(now, nullptr);
    char first[37] = {};
    char second[37] = {};
    const std::time_t before = std::time(nullptr);
    now(first);
    now(second);
    // The two identifiers must match only when both calls fell within one second, so a clock tick
    // in between skips the comparison.
    if (std::time(nullptr) == before) {
        EXPECT_STREQ(first, second);
    }
    EXPECT_EQ(std::string(first).size(), 36u);
}

} // namespace
} // namespace Tivor::QivapiTest
