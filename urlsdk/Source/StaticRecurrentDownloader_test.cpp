/*
 * Runs the downloader against a local HTTP server and checks what reaches the processor, what ends
 * up in the saved copy and what DownloadNow returns. A Recorder stands in as processor and keeps
 * the contents and statuses it is given, in order. Each test builds its downloader through Make
 * and calls DownloadNow itself, so no background thread takes part and the passes follow one
 * another predictably.
 */
#include "StaticRecurrentDownloader.h"

#include "HttpFixture.h"
#include "Session.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

namespace RAVOSDK {
namespace {

using drx::test::HttpFixture;

struct UrlCase {
    const char* list;
    const char* suffix;
    std::vector<std::string> urls;
};

TEST(StaticRecurrentDownloaderUrls, ListItemsBecomeUrls)
{
    const UrlCase cases[] = {
        {"http://h/l%d", ".1", {"http://h/l0.1", "http://h/l1.1", "http://h/l2.1", "http://h/l3.1", "http://h/l4.1"}},
        {"http://h/kit.ini", "", {"http://h/kit.ini"}},
        {"http://a/x,http://b/y", "", {"http://a/x", "http://b/y"}},
        {"http://a/x\\,y", "", {"http://a/x,y"}},
        // Format characters are text: only "%d" is replaced.
        {"http://h/%s%n%d", "", {"http://h/%s%n0", "http://h/%s%n1", "http://h/%s%n2", "http://h/%s%n3", "http://h/%s%n4"}},
        {"http://h/%n%x", "", {"http://h/%n%x"}},
        {"", ".1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStaticRecurrentDownloader::ParseUrls(c.list, c.suffix), c.urls) << c.list;
}

// Overrides the buffer form of ProcessContent. The inherited file form reads the file and calls
// this one, so downloaded bytes and the saved copy land in the same list.
class Recorder : public PostDownloadProcessor {
public:
    bool ProcessContent(const unsigned char* bytes, uint32_t length) override
    {
        contents.emplace_back(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    using PostDownloadProcessor::ProcessContent;
    bool ProcessNotDownloaded(int status) override
    {
        statuses.push_back(status);
        return true;
    }
    std::vector<std::string> contents;
    std::vector<int> statuses;
};

// One server serves the whole suite, so its files and its request log carry over from test to
// test; the folder, session and recorder are new for each.
class RecurrentDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_fixture = new HttpFixture; }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }
    // Text in extra goes in front of the connection string, so it must end with a semicolon. The
    // downloader holds the recorder by plain pointer; the fixture owns it and outlives the
    // downloaders, which are locals of the tests.
    CRefCount<CStaticRecurrentDownloader> Make(const std::string& urls, const std::string& extra = std::string())
    {
        m_session = MakeObject<CSession>();
        std::string conn = extra + "LicenseKey=K;ServerAddress=127.0.0.1;TempDir=" + m_dir.path() + "/";
        m_session->Init(std::string(), std::string(), conn.c_str());
        return new CStaticRecurrentDownloader(*m_session->GetSettings(), m_recorder.get(), urls,
                                              m_dir.path() + "/copy/kit.ini", "ini", "", false, false, false, false,
                                              drx::http::DRXHttpClient::eGet);
    }
    std::string Url(const std::string& name) const
    {
        return "http://127.0.0.1:" + std::to_string(s_fixture->port()) + "/files/" + name;
    }

    static HttpFixture* s_fixture;
    hx::test::TempDir m_dir;
    CPtr<CSession> m_session;
    CRefCount<Recorder> m_recorder{new Recorder};
};

HttpFixture* RecurrentDownload::s_fixture = nullptr;

TEST_F(RecurrentDownload, NewContentThenNotModifiedThenChanged)
{
    std::string file = s_fixture->filesDir() + "/kit.ini";
    hx::test::writeFile(file, "[1]\nName=One\n");
    auto downloader = Make(Url("kit.ini"));
    // Under this umask a new file asked for with 0644 would get 0600. The check for 0644 below
    // therefore shows that the mode is set explicitly after writing.
    mode_t old = ::umask(077);
    int32_t status = 0;
    EXPECT_TRUE(downloader->DownloadNow(&status));
    ::umask(old);
    EXPECT_EQ(status, 200);
    // The bytes, then the saved copy read back: the same content twice.
    EXPECT_EQ(m_recorder->contents, (std::vector<std::string>{"[1]\nName=One\n", "[1]\nName=One\n"}));
    struct stat info {};
    ASSERT_EQ(::stat((m_dir.path() + "/copy/kit.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // The second pass sends the time remembered from the first and gets 304: the processor hears
    // the status but no content, and the pass still succeeds.
    EXPECT_TRUE(downloader->DownloadNow(&status));
    EXPECT_EQ(status, 304);
    EXPECT_EQ(m_recorder->statuses, (std::vector<int>{304}));
    EXPECT_EQ(m_recorder->contents.size(), 2u);

    hx::test::writeFile(file, "[2]\nName=Two\n");
    struct utimbuf later {};
    // HTTP dates count whole seconds, so a file rewritten within the same second could pass for
    // unchanged. Moving its time two minutes ahead rules that out.
    later.actime = later.modtime = ::time(nullptr) + 120;
    ASSERT_EQ(::utime(file.c_str(), &later), 0);
    EXPECT_TRUE(downloader->DownloadNow(&status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(m_recorder->contents.back(), "[2]\nName=Two\n");
}

TEST_F(RecurrentDownload, SavedCopyServesWhenNoServerAnswers)
{
    // Nothing is expected to listen on this port. With no saved copy either, the pass has nothing
    // to offer and returns false.
    auto none = Make("http://127.0.0.1:9/kit.ini");
    EXPECT_FALSE(none->DownloadNow());
    EXPECT_TRUE(m_recorder->contents.empty());
    EXPECT_EQ(m_recorder->statuses, (std::vector<int>{0}));

    // The failed pass above has already created the copy folder, so the file can be put there
    // directly.
    hx::test::writeFile(m_dir.path() + "/copy/kit.ini", "[5]\nName=Saved\n");
    auto fallback = Make("http://127.0.0.1:9/kit.ini");
    EXPECT_TRUE(fallback->DownloadNow());
    EXPECT_EQ(m_recorder->contents, (std::vector<std::string>{"[5]\nName=Saved\n"}));
    // Once content was processed, later failures keep it and succeed.
    EXPECT_TRUE(fallback->DownloadNow());
    // Still one entry: an initialized downloader returns before it would read the copy again.
    EXPECT_EQ(m_recorder->contents.size(), 1u);
}

TEST_F(RecurrentDownload, SymbolicLinkAtTheCopyIsNotFollowed)
{
    hx::test::writeFile(s_fixture->filesDir() + "/kit.ini", "[1]\nName=One\n");
    std::string victim = m_dir.path() + "/victim";
    hx::test::writeFile(victim, "untouched");
    ::mkdir((m_dir.path() + "/copy").c_str(), 0755);
    // The link sits where the downloader wants to write, and the folder is made beforehand to hold
    // it.
    ASSERT_EQ(::symlink(victim.c_str(), (m_dir.path() + "/copy/kit.ini").c_str()), 0);
    auto downloader = Make(Url("kit.ini"));
    // The download itself works; saving fails at the link, and that failure is the result of the
    // pass.
    EXPECT_FALSE(downloader->DownloadNow());
    EXPECT_EQ(hx::test::readFile(victim), "untouched");
}

TEST_F(RecurrentDownload, SleepModeAsksOnlyAfterAClassification)
{
    hx::test::writeFile(s_fixture->filesDir() + "/kit.ini", "[1]\nName=One\n");
    auto downloader = Make(Url("kit.ini"), "SleepMode=1;");
    // The log may already hold requests of earlier tests, so the checks count from here.
    size_t before = s_fixture->requests().size();
    EXPECT_TRUE(downloader->DownloadNow()); // the first pass always asks
    EXPECT_EQ(s_fixture->requests().size(), before + 1);
    // Skipped for lack of a mark, which counts as success and sends no request.
    EXPECT_TRUE(downloader->DownloadNow());
    EXPECT_EQ(s_fixture->requests().size(), before + 1);
    CStaticRecurrentDownloader::MarkClassifiedSince();
    EXPECT_TRUE(downloader->DownloadNow());
    EXPECT_EQ(s_fixture->requests().size(), before + 2);
}

} // namespace
} // namespace RAVOSDK
