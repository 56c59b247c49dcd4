// A file-scanning instance made as the analysis system makes it: a started coordinator, a virtual
// file system over it, and the subsystem given both.
#pragma once

#include "CoordinatorRig.h"
#include "zetfss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fss_test {

using namespace engine_test;

// Gives each test its own instance, wired to the rig's coordinator and file system, with helpers
// that open members and read their path and bytes. The rig has to start first, since the instance
// is given pointers into it, and the instance is freed before the rig stops. The helpers that
// return values use EXPECT, because gtest's ASSERT works only in functions returning void.
struct FssFixture : ::testing::Test {
    CoordinatorRig rig;
    FSSClid* fss = nullptr;

    void SetUp() override
    {
        // A fatal failure inside start() only leaves start(); this macro makes SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(rig.start());
        fss = FSSInitializeFileScanningSubsystem(nullptr, nullptr);
        ASSERT_NE(fss, nullptr);
        ASSERT_EQ(FSSSetConfigPtr(fss, 1, rig.coordinator, nullptr), 0u);
        ASSERT_EQ(FSSSetConfigPtr(fss, 2, rig.vfs, nullptr), 0u);
    }
    void TearDown() override
    {
        FSSFreeFileScanningSubsystem(fss);
        rig.stop();
    }

    FichComp* open(const std::string& path) { return VFSOpen(rig.vfs, "DIS", path.c_str(), "rb"); }
    void close(FichComp* file) { EXPECT_EQ(VFSClose(rig.vfs, file), 0u); }

    std::string path(FichComp* member)
    {
        // Zeroed, so a call that writes nothing yields an empty string.
        char buffer[4096] = {};
        EXPECT_EQ(VFSGetInfoString(rig.vfs, member, VFS_STR_PATH, buffer, sizeof buffer), 0u);
        return buffer;
    }
    std::string content(FichComp* member)
    {
        const int32_t length = VFSFilelength(rig.vfs, member);
        EXPECT_GE(length, 0);
        // A negative length has already failed the check above; it becomes 0 here so that it can't
        // turn into a huge size.
        std::string bytes(static_cast<size_t>(length > 0 ? length : 0), '\0');
        // Reads from the start wherever the member stood, and leaves the position moved for the
        // caller.
        EXPECT_EQ(VFSSeek(rig.vfs, member, 0, 0), 0u);
        if (length > 0) {
            EXPECT_EQ(VFSRead(rig.vfs, bytes.data(), 1, static_cast<uint32_t>(length), member), length);
        }
        return bytes;
    }
};

inline FSSWalkStatusRecord freshStatus()
{
    // The first field carries the size of the record itself.
    return FSSWalkStatusRecord {sizeof(FSSWalkStatusRecord), 0xEEEE, 0};
}

} // namespace fss_test
