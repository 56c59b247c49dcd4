// The stored authentication details: a private file per credential.

#include "drx/DateTime.h"
#include "testing/CentreSessionTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace RAVOSDK {
namespace {

// Binary mode keeps the CR LF and zero bytes as stored. A file that can't be opened reads as an
// empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SessionStore : public testing::CentreSessionTest {
protected:
    // Sessions made with the same key share one stored file, which lets a second session stand for
    // a restarted process. Another key leads to another file.
    CPtr<CSession> Persistent(const std::string& key = "KEY-1")
    {
        return Session("127.0.0.1", "PersistentSession=1;LicenseKey=" + key);
    }
};

TEST_F(SessionStore, OffStoresAndLoadsNothing)
{
    // PersistentSession is left out here. Even with a ticket in hand, both calls then return false
    // and the temporary folder stays empty.
    CPtr<CSession> session = Session("127.0.0.1", "LicenseKey=KEY-1");
    session->Authenticate();
    EXPECT_FALSE(session->StoreAuthenticationDetails());
    EXPECT_FALSE(session->LoadAuthenticationDetails());
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(SessionStore, StoreThenLoadOnAnotherSession)
{
    // The lifetime gives an expiry that can be computed below, and the settings header shows that
    // the centre's settings are stored along with the ticket.
    centre.setFixture({{"lifetime", 3600}, {"x_settings", "X-Backoff-Enabled: 1\r\n"}});
    CPtr<CSession> session = Persistent();
    session->Authenticate();
    ASSERT_TRUE(session->StoreAuthenticationDetails());

    std::string path = session->StoredDetailsPath();
    std::string name = std::filesystem::path(path).filename();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(0u, name.rfind("vxeng_ps", 0));
    // The prefix has 8 characters, the middle part 10 and the extension 4, which makes 22.
    EXPECT_EQ(8u + 10u + 4u, name.size()) << name;
    EXPECT_EQ(".dat", name.substr(name.size() - 4));
    struct stat st{};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // The name with .tmp in place of .dat is used while storing and must be gone once the store
    // has succeeded.
    EXPECT_FALSE(std::filesystem::exists(path.substr(0, path.size() - 4) + ".tmp"));

    std::string bytes = ReadAll(path);
    std::string ticket = session->GetTicket();
    // The layout is a 4-byte version, the ticket, CR LF and an 8-byte expiry. The comparison is
    // strict because the settings follow.
    ASSERT_GT(bytes.size(), 4 + ticket.size() + 2 + 8);
    // The explicit length is needed: without it the string would end at the first zero byte.
    EXPECT_EQ(std::string("\x03\x00\x00\x00", 4), bytes.substr(0, 4));
    EXPECT_EQ(ticket + "\r\n", bytes.substr(4, ticket.size() + 2));
    int64_t expiry = 0;
    // The offset depends on the ticket's length and may be unaligned, so the expiry is copied out
    // rather than read through a cast pointer.
    std::memcpy(&expiry, bytes.data() + 4 + ticket.size() + 2, 8);
    EXPECT_EQ(session->GetTicketExpiry(), expiry);
    int64_t now = drx::CDateTime().GetCurrentGMTTime().GetTime();
    // The clock is read after the session was authenticated, so a difference of two seconds is
    // allowed.
    EXPECT_NEAR(static_cast<double>(now + 3600), static_cast<double>(expiry), 2.0);

    // This session never authenticates, so its ticket, expiry and settings can have come only from
    // the file.
    CPtr<CSession> restarted = Persistent();
    ASSERT_TRUE(restarted->LoadAuthenticationDetails());
    EXPECT_EQ(ticket, restarted->GetTicket());
    EXPECT_EQ(expiry, restarted->GetTicketExpiry());
    EXPECT_EQ("X-Backoff-Enabled: 1\r\n", restarted->GetSettings()->m_extSettings.GetText());

    EXPECT_FALSE(Persistent("OTHER")->LoadAuthenticationDetails()) << "another credential has its own file";
}

TEST_F(SessionStore, OtherVersionsAndLinksAreNeverTaken)
{
    CPtr<CSession> session = Persistent();
    session->Authenticate();
    std::string path = session->StoredDetailsPath();
    std::string temporary = path.substr(0, path.size() - 4) + ".tmp";

    // A file written by hand with version 2: four version bytes, the ticket tk with CR LF, then
    // eight bytes for the expiry.
    std::ofstream(path, std::ios::binary) << std::string("\x02\x00\x00\x00tk\r\n", 8) << std::string(8, '\0');
    EXPECT_FALSE(session->LoadAuthenticationDetails()) << "version 2";

    std::string victim = temp / "victim";
    std::ofstream(victim) << "precious";
    // The link sits at the name the store uses for its temporary file. Following it would
    // overwrite the victim's text.
    ASSERT_EQ(0, ::symlink(victim.c_str(), temporary.c_str()));
    ASSERT_TRUE(session->StoreAuthenticationDetails());
    EXPECT_EQ("precious", ReadAll(victim)) << "the planted link was removed, not followed";
    EXPECT_EQ('\x03', ReadAll(path)[0]) << "the store replaced the old version";

    // symlink fails if the name exists, so the file just stored has to go first.
    std::filesystem::remove(path);
    ASSERT_EQ(0, ::symlink(victim.c_str(), path.c_str()));
    EXPECT_FALSE(session->LoadAuthenticationDetails()) << "a link at the name is not read";
}

} // namespace
} // namespace RAVOSDK
