/*
 * Builds an update package with the packager tool and opens its members through the disk stream
 * and member functions. A member that is withheld, unknown or damaged in its entry opens with
 * ZET_OK but no file, whereas a damaged or far too short package gives an error. Each damaged
 * variant starts from a fresh copy of the good package, so the changes do not add up.
 */
#include "CoordInternal.h"

#include "KitFiles.h"
#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace coord_test;

namespace {

struct Opened {
    ZETRESULT result = ZET_E_FAIL;
    Bytes member;
    bool present = false;
};

// Keeps the result code apart from whether a file came back, since an absent member still reports
// ZET_OK. An empty member skips the read but counts as present. The member is closed before its
// stream.
Opened openMember(const std::string& package, uint32_t identifier)
{
    Opened opened;
    COORD_DISK_STREAM* stream = nullptr;
    EXPECT_EQ(COORD_BASDISK_Open(package.c_str(), "rb", &stream), ZET_OK);
    COORD_MEMFILE* file = nullptr;
    opened.result = COORD_PLATSIG_Open(stream, identifier, &file);
    if (file != nullptr) {
        opened.present = true;
        uint64_t length = 0;
        EXPECT_EQ(COORD_PLATSIG_Filelength(file, &length), ZET_OK);
        opened.member.resize(length);
        if (length != 0) {
            EXPECT_EQ(COORD_PLATSIG_Read(opened.member.data(), 1, length, file, nullptr), ZET_OK);
        }
        COORD_PLATSIG_Close(file);
    }
    COORD_BASDISK_Close(stream);
    return opened;
}

TEST(PackageMembers, MembersAreFoundDecodedOrTreatedAsAbsent)
{
    TempDir dir;
    const Bytes body = textBytes("the plug-in manager container");
    writeBytes(dir.path + "/body", body);
    const std::string package = dir.path + "/p.pkg";
    // Three members share one body: 1018 plain, 7 stored with a key and expected back decoded, 9
    // withheld. Identifier 1019 is not packed at all.
    const ChildResult built = runChild({kPackager, "package", "--member", "1018:" + dir.path + "/body", "--member",
        "7:" + dir.path + "/body:key=A5", "--member", "9:" + dir.path + "/body:withheld", package});
    ASSERT_EQ(built.status, 0) << built.err;
    struct Case {
        uint32_t identifier;
        bool present;
    };
    for (const Case c : {Case {1018, true}, Case {7, true}, Case {9, false}, Case {1019, false}}) {
        const Opened opened = openMember(package, c.identifier);
        EXPECT_EQ(opened.result, ZET_OK) << c.identifier;
        EXPECT_EQ(opened.present, c.present) << c.identifier;
        if (c.present) {
            EXPECT_EQ(opened.member, body) << c.identifier;
        }
    }

    // The last member's data cut short: absent, not a failure.
    Bytes bytes = readBytes(package);
    bytes.resize(bytes.size() - 3);
    const std::string cut = dir.path + "/cut.pkg";
    writeBytes(cut, bytes);
    EXPECT_EQ(openMember(cut, 9).present, false);
    EXPECT_EQ(openMember(cut, 9).result, ZET_OK);

    // An entry claiming more than the file holds: absent too, without room taken for its claim.
    bytes = readBytes(package);
    // As a length this is 3,705,461,980 bytes, far more than the package has. It overwrites the
    // word at 226 + 8 = 234 in the entry of member 1018.
    const uint32_t huge = 0xDCDCDCDCu;
    std::memcpy(bytes.data() + 226 + 8, &huge, sizeof huge);
    const std::string claims = dir.path + "/claims.pkg";
    writeBytes(claims, bytes);
    EXPECT_EQ(openMember(claims, 1018).present, false);
    EXPECT_EQ(openMember(claims, 1018).result, ZET_OK);

    bytes = readBytes(package);
    bytes[81] ^= 1;
    const std::string unmarked = dir.path + "/unmarked.pkg";
    writeBytes(unmarked, bytes);
    const Opened refused = openMember(unmarked, 1018);
    EXPECT_EQ(refused.result, ZET_E_FAIL);
    EXPECT_FALSE(refused.present);

    const std::string tiny = dir.path + "/tiny.pkg";
    writeBytes(tiny, Bytes(100, 0));
    EXPECT_NE(openMember(tiny, 1018).result, ZET_OK);

    COORD_MEMFILE* file = nullptr;
    EXPECT_EQ(COORD_PLATSIG_Open(nullptr, 1018, &file), ZET_E_INVALID_PARAMETER);
}

} // namespace
