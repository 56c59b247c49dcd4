#include "ScanRequest.h"

#include "hx/test/TestSupport.h"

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

// What "hx_gui --scan" is given before anything is scanned: a plain path, text that is no
// Base64, or a path that does not exist each refuse the request and say why.
TEST(ScanRequestCheck, EveryItemMustBeTheBase64OfAPathThatExists)
{
    const hx::test::TempDir dir;
    hx::test::writeFile(dir / "here", "x");
    const QString here = QString::fromStdString(dir / "here");
    const QString missing = QString::fromStdString(dir / "missing");
    const auto base64 = [](const QString& path) { return QString::fromLatin1(path.toUtf8().toBase64()); };
    struct Case {
        QString request;
        QStringList paths;
        QStringList errors;
    };
    const Case cases[] = {
        {base64(here), {here}, {}},
        {base64(here) + ";;" + base64(here), {here, here}, {}},
        {"not-base64", {}, {"Not a Base64 scan item: not-base64"}},
        // Valid Base64 whose bytes are no UTF-8 text: a plain path given as it stands.
        {"/tmp/abc", {}, {"Not a Base64 scan item: /tmp/abc"}},
        {base64(missing), {}, {"Path not found: " + missing}},
        {base64(here) + ";" + base64(missing), {here}, {"Path not found: " + missing}},
        {"====", {}, {"Not a Base64 scan item: ===="}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        const CheckedScanRequest checked = checkScanRequest(c.request);
        EXPECT_EQ(checked.paths, c.paths) << c.request.toStdString();
        EXPECT_EQ(checked.errors, c.errors) << c.request.toStdString();
    }
}

} // namespace
} // namespace Tivor::Gui
