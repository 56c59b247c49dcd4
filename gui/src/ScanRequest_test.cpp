#include "ScanRequest.h"

#include <gtest/gtest.h>

namespace Tivor::Gui {
namespace {

struct DecodeCase {
    const char* name;
    const char* request;
    QStringList paths;
};

class ScanRequestTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ScanRequestTest, DecodesThePathsItCan)
{
    EXPECT_EQ(decodeScanRequest(QString::fromUtf8(GetParam().request)), GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ScanRequestTest,
    ::testing::Values(DecodeCase{"TwoPathsOneNonAscii", "L3RtcC9hIGI=;;L3RtcC/DqQ==", {"/tmp/a b", QString::fromUtf8("/tmp/é")}},
                      DecodeCase{"Empty", "", {}},
                      DecodeCase{"OnlySemicolons", ";;;", {}},
                      DecodeCase{"EmptyPartsAreSkipped", ";L3RtcC9h;", {"/tmp/a"}},
                      DecodeCase{"BadBase64IsSkipped", "not*base64;L3RtcC9h", {"/tmp/a"}},
                      // "/tmp/a\0/etc" ends at its zero byte; "\0x" gives the empty path.
                      DecodeCase{"AZeroByteEndsThePath", "L3RtcC9hAC9ldGM=;AHg=", {"/tmp/a", ""}},
                      DecodeCase{"BlankDecodesToNothing", "====", {}}),
    [](const ::testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace Tivor::Gui
