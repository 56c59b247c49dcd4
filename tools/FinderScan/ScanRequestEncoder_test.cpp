#include "ScanRequestEncoder.h"

#include "ScanRequest.h" // the console's side of the request

#include <gtest/gtest.h>

namespace {

using Tivor::FinderScan::encodeScanRequest;

TEST(ScanRequest, EachPathIsBase64JoinedBySemicolons)
{
    struct Row {
        std::vector<std::string> paths;
        std::string request;
    };
    const Row rows[] = {
        {{}, ""},
        {{"/tmp/a"}, "L3RtcC9h"},
        {{"/tmp/a", "/tmp/b"}, "L3RtcC9h;L3RtcC9i"},
        {{"/tmp/a;b"}, "L3RtcC9hO2I="},
        {{"/home/user/\xc3\xa4.txt"}, "L2hvbWUvdXNlci/DpC50eHQ="},
        {{"", "/x"}, ";L3g="},
    };
    for (const Row& row : rows)
        EXPECT_EQ(encodeScanRequest(row.paths), row.request) << ::testing::PrintToString(row.paths);
}

TEST(ScanRequest, TheConsoleDecodesLongAndOddNamesUnchanged)
{
    // A long name would be broken into lines by a default encoder; a line feed must survive.
    const std::vector<std::string> paths = {"/tmp/line\nfeed", std::string(300, 'x'), "/tmp/\xc3\xa9;semi", "/tmp/a b"};
    const std::string request = encodeScanRequest(paths);
    EXPECT_EQ(request.find('\n'), std::string::npos);
    std::vector<std::string> back;
    for (const QString& path : Tivor::Gui::decodeScanRequest(QString::fromStdString(request)))
        back.push_back(path.toStdString());
    EXPECT_EQ(back, paths);
}

} // namespace
