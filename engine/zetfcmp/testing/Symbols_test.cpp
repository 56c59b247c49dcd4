#include <gtest/gtest.h>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

// The test program links the shadow library ahead of this one, so a global lookup of
// VOpen finds the shadow first.
TEST(Symbols, ArchiveCallsUseTheLibrarysOwnMemoryFiles) {
    Bytes z = zftest::buildZip({{"a", {'1', '2', '3'}}});
    EXPECT_EQ(VOpen(z.data(), 10, "rb"), nullptr) << "the shadow is the one the program sees";
    ArcFindHandle* h = nullptr;
    ASSERT_EQ(FindFirstARC(z.data(), static_cast<int32_t>(z.size()), &h), 0u);
    Bytes out(3);
    EXPECT_EQ(ExtractARC(h, out.data(), 3), 0u);
    EXPECT_EQ(out, (Bytes{'1', '2', '3'}));
    FindCloseARC(h);
}

}  // namespace
