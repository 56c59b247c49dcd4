/*
 * Drives the token service against a scripted HTTPS server and checks notification codes, stored
 * tokens, state and the requests that arrived. The fixture's start writes the settings, starts the
 * fake server and the service; a test then issues commands and blocks in Outcomes::waitFor until
 * the service's thread has posted its result. What a test changes in the configuration before a
 * command takes effect, since the service reads its settings for each request. The stored access
 * token is the exception: it sets the state only at initialize.
 */
#include "Tivor/STS/SecurityTokenService.h"

#include "Tivor/Tls/TlsClientContext.h"
#include "Tivor/Account/ZaZodizozSOAP.h"

#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/Notify/Notifications.h>
#include <Tivor/Base/SecretStore.h>

#include <hx/test/FakeWebService.h>
#include <hx/test/LogCapture.h>
#include <hx/test/TestSupport.h>

#include <Poco/JSON/Array.h>
#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

namespace {

using Tivor::Configuration::ConfigurationManager;
using Tivor::STS::SecurityTokenService;
constexpr auto P0 = ConfigurationManager::PROFILE_DEFAULT;

// The return codes of NtfSTSRequestComplete, as posted.
class Outcomes {
public:
    Outcomes() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    ~Outcomes() { Poco::NotificationCenter::defaultCenter().removeObserver(_observer); }
    Outcomes(const Outcomes&) = delete;
    Outcomes& operator=(const Outcomes&) = delete;

    // Returns all codes received so far, which may be fewer than count after a timeout or more
    // than count. Callers therefore compare the whole vector, which also shows a surplus
    // notification.
    std::vector<uint64_t> waitFor(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait_for(lock, timeout, [&] { return _codes.size() >= count; });
        return _codes;
    }

private:
    // Called on the service's actor thread while the test waits on its own, hence the lock.
    void onComplete(const Poco::AutoPtr<Tivor::NtfSTSRequestComplete>& notification)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _codes.push_back(notification->message.returncode());
        _changed.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<uint64_t> _codes;
    // Declared last, so the mutex and the vector exist before the observer; the constructor
    // registers it only when all members are ready.
    Poco::NObserver<Outcomes, Tivor::NtfSTSRequestComplete> _observer {*this, &Outcomes::onComplete};
};

using Form = std::vector<std::pair<std::string, std::string>>;

// Turns the recorded [name, value] pairs into a vector rather than a map, so that comparisons
// cover the order and any repeated field.
Form formOf(const Poco::JSON::Object::Ptr& request)
{
    Form form;
    for (const auto& field : *request->getArray("form")) {
        const auto pair = field.extract<Poco::JSON::Array::Ptr>();
        form.emplace_back(pair->getElement<std::string>(0), pair->getElement<std::string>(1));
    }
    return form;
}

// The order of the members matters: the account client uses the configuration and the service uses
// both, so the service is declared after them and destroyed before them.
struct SecurityTokenServiceTest : ::testing::Test {
    hx::test::TempDir dir;
    Tivor::SecretStore secrets {dir / "hx_secrets.json"};
    ConfigurationManager configuration {secrets};
    Tivor::ZaZodizoz::ZaZodizozSOAP account {configuration, [] { return std::string("M"); }};
    std::unique_ptr<hx::test::FakeWebService> fake;
    std::unique_ptr<SecurityTokenService> sts;
    Outcomes outcomes;
    hx::test::LogCapture log {"STS"};
    // Must be changed before start, which copies the server's certificate into the trusted folder.
    bool trustFake = true;

    // Takes the scripted replies as a JSON list and the backoff waits in seconds. Tests with one
    // reply and several posts count on that reply being repeated. Settings are written before
    // initialize. client_id and scope are not set here; they have to come from the configuration
    // itself.
    void start(const std::string& answers, const std::vector<Poco::UInt64>& backoff = {})
    {
        fake = std::make_unique<hx::test::FakeWebService>(
            "oauth_fake.py", answers, hx::test::FakeWebService::Options {.tls = true, .env = {}, .arguments = {}});
        std::filesystem::create_directories(dir / "ca");
        if (trustFake) {
            std::filesystem::copy_file(
                fake->caPath(), dir / "ca/fake.pem", std::filesystem::copy_options::overwrite_existing);
        }
        configuration.setString(P0, "sts.login_url", fake->url("/login"), false, false);
        configuration.setString(P0, "sts.token_url", fake->url("/token"), false, false);
        configuration.setString(P0, "sts.client_secret", "Zq4TnW8vKd2mXe7RbL0uHs5Yc9JfPa3GoV1iNt6Ew_y", false, false);
        configuration.setString(
            P0, "sts.client_secondarysecret", "Hb8Pc8WnDc8Cc5Oi4Gi8Hz8Oz1Pz5Yd2Rp4Vn8Du-qM", false, false);
        configuration.setUInt64List(P0, "sts.backoff.sequense.seconds", backoff, false, false);
        // Makes the account known to getCredentials; with an empty value a login is refused with
        // STS_NoAccount.
        configuration.setString(P0, "product.license.user.email", "u@x.test", false, false);
        const std::string caFolder = dir / "ca";
        // The folder is captured by value because the service calls the factory for each post,
        // long after start has returned.
        sts = std::make_unique<SecurityTokenService>(
            configuration, account, [caFolder] { return Tivor::Tls::createClientContext(caFolder); });
        sts->initialize();
    }

    // Stops the thread while the other members still exist, and meets the rule that terminate
    // comes before the destructor.
    void TearDown() override
    {
        if (sts) {
            sts->terminate();
        }
    }
};

// Each case is one login with the remembered password. Code 11 goes with state 3 and a stored
// token, code 10 with state 0 and none. posts counts the attempts: the waits {1, 1} allow the
// first post and two retries, so a lasting server_error gives 3, while an empty list gives 1.
TEST_F(SecurityTokenServiceTest, LoginOutcomes)
{
    struct Case {
        const char* name;
        std::string answers;
        std::vector<Poco::UInt64> backoff;
        uint64_t code;
        std::size_t posts;
        std::string accessToken;
    };
    const std::vector<Case> cases {
        {"tokens", R"([{"status":200,"body":"{\"access_token\":\"A\",\"refresh_token\":\"R\"}"}])", {}, 11, 1, "A"},
        {"invalid grant", R"([{"status":400,"body":"{\"error\":\"invalid_grant\"}"}])", {}, 10, 1, ""},
        {"no refresh token", R"([{"status":200,"body":"{\"access_token\":\"A\",\"n\":1}"}])", {}, 10, 1, ""},
        {"server error, no backoff", R"([{"status":500,"body":"{\"error\":\"server_error\"}"}])", {}, 10, 1, ""},
        {"server error, backoff", R"([{"status":500,"body":"{\"error\":\"server_error\"}"}])", {1, 1}, 10, 3, ""},
        {"backoff then tokens",
            R"([{"status":503,"body":"{\"error\":\"temporarily_unavailable\"}"},)"
            R"({"status":200,"body":"{\"access_token\":\"A\",\"refresh_token\":\"R\"}"}])",
            {1, 1}, 11, 2, "A"},
        {"undocumented", R"([{"status":200,"body":"{\"error\":\"strange\"}"}])", {}, 10, 1, ""},
        {"not json", R"([{"status":200,"body":"<html/>"}])", {}, 10, 1, ""},
        {"dropped", R"([{"drop":true}])", {}, 10, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new observer per case: the fixture's own one collects the codes of all cases, and
        // waitFor(1) on it would return at once from the second case on.
        Outcomes seen;
        // Undoes what the case before left behind: a stored token would start the service in
        // ValidToken, and an unrecoverable failure has emptied the password.
        configuration.setString(P0, "sts.access_token", "", false, false);
        account.setPassword("pw");
        start(c.answers, c.backoff);
        EXPECT_EQ(sts->Login(""), Tivor::STS::STS_Accepted);
        const auto codes = seen.waitFor(1);
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(codes[0], c.code);
        EXPECT_EQ(fake->requests().size(), c.posts);
        EXPECT_EQ(configuration.getString(P0, "sts.access_token", false), c.accessToken);
        EXPECT_EQ(sts->getState(), c.code == 11 ? 3u : 0u);
        std::string user;
        std::string password;
        account.getCredentials(user, password);
        // Only an unrecoverable failure makes the account client forget the password.
        const bool recoverable = c.answers.find("server_error") != std::string::npos;
        EXPECT_EQ(password, c.code == 11 || recoverable ? "pw" : "");
        // Ends the service before the next round of the loop replaces the fake server.
        sts->terminate();
        sts.reset();
    }
}

// The password holds characters with a meaning in a form. The fake server records decoded fields,
// so equality shows that the encoding kept them inside one value.
TEST_F(SecurityTokenServiceTest, LoginFormCarriesTheEncodedCredentialsInOrder)
{
    start(R"([{"status":200,"body":"{\"access_token\":\"A\",\"refresh_token\":\"R\"}"}])");
    EXPECT_EQ(sts->Login("a&b=c+d%"), Tivor::STS::STS_Accepted);
    ASSERT_EQ(outcomes.waitFor(1), std::vector<uint64_t> {11});
    const Form expected {{"grant_type", "password"}, {"username", "u@x.test"}, {"password", "a&b=c+d%"},
        {"client_id", "0c2a9d7e13f4b856a0d9e2c7b1f3a548"},
        {"client_secret", "Zq4TnW8vKd2mXe7RbL0uHs5Yc9JfPa3GoV1iNt6Ew_y"}, {"scope", "utumhttsh.quzsykz.gzskwgrt"}};
    ASSERT_EQ(fake->requests().size(), 1u);
    EXPECT_EQ(formOf(fake->requests()[0]), expected);
    EXPECT_EQ(fake->requests()[0]->getValue<std::string>("target"), "/login");
    // Neither the password nor the client secret may appear in the log, at debug level either.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("a&b=c"), std::string::npos) << line;
        EXPECT_EQ(line.find("Zq4TnW8"), std::string::npos) << line;
    }
}

// The single scripted answer rejects the secondary secret as well, so the test also shows that
// there is no third post.
TEST_F(SecurityTokenServiceTest, UnrecognizedSecretIsRetriedOnceWithTheSecondarySecret)
{
    start(R"([{"status":400,"body":"{\"error\":\"unrecognized_client_secret\"}"}])");
    account.setPassword("pw");
    sts->Login("");
    ASSERT_EQ(outcomes.waitFor(1), std::vector<uint64_t> {10});
    ASSERT_EQ(fake->requests().size(), 2u);
    Form first = formOf(fake->requests()[0]);
    Form second = formOf(fake->requests()[1]);
    EXPECT_EQ(second[4].second, "Hb8Pc8WnDc8Cc5Oi4Gi8Hz8Oz1Pz5Yd2Rp4Vn8Du-qM");
    // Index 4 is client_secret, after grant_type, username, password and client_id. With that
    // field made equal, the comparison proves that nothing else differs between the two forms.
    second[4] = first[4];
    EXPECT_EQ(first, second);
}

// Covers a refusal without a token, a renewal and a refresh token that is no longer accepted, in
// one run of the fake server.
TEST_F(SecurityTokenServiceTest, RefreshOutcomes)
{
    start(R"([{"status":200,"body":"{\"access_token\":\"A2\",\"refresh_token\":\"R2\"}"},)"
          R"({"status":400,"body":"{\"error\":\"invalid_grant\"}"}])");
    EXPECT_EQ(sts->RefreshToken(), Tivor::STS::STS_LoginNeeded);
    // The stored token is looked at only in initialize, so the service is restarted to begin in
    // ValidToken.
    sts->terminate();
    configuration.setString(P0, "sts.access_token", "A", false, false);
    configuration.setString(P0, "sts.refresh_token", "R", false, false);
    sts->initialize();
    EXPECT_EQ(sts->getState(), 3u);
    EXPECT_EQ(sts->RefreshToken(), Tivor::STS::STS_Accepted);
    ASSERT_EQ(outcomes.waitFor(1), std::vector<uint64_t> {2});
    EXPECT_EQ(configuration.getString(P0, "sts.access_token", false), "A2");
    EXPECT_EQ(formOf(fake->requests()[0])[1], (std::pair<std::string, std::string> {"refresh_token", "R"}));
    EXPECT_EQ(fake->requests()[0]->getValue<std::string>("target"), "/token");
    // Starts a new request although the last one has just ended: the state is set before the
    // notification that waitFor saw.
    EXPECT_EQ(sts->RefreshToken(), Tivor::STS::STS_Accepted);
    ASSERT_EQ(outcomes.waitFor(2), (std::vector<uint64_t> {2, 0}));
    EXPECT_EQ(configuration.getString(P0, "sts.access_token", false), "");
    // An unrecoverable refresh error clears the access token only; the refresh token from the
    // first reply remains.
    EXPECT_EQ(configuration.getString(P0, "sts.refresh_token", false), "R2");
    EXPECT_EQ(sts->getState(), 0u);
}

TEST_F(SecurityTokenServiceTest, LoginIsRefusedWithoutAccountOrPassword)
{
    start(R"([{"status":200,"body":"{}"}])");
    // The account is known here but no password has been remembered. The next login brings a
    // password, yet lacks the account, which is checked first.
    EXPECT_EQ(sts->Login(""), Tivor::STS::STS_NoPassword);
    configuration.setString(P0, "product.license.user.email", "", false, false);
    EXPECT_EQ(sts->Login("pw"), Tivor::STS::STS_NoAccount);
    EXPECT_EQ(sts->getState(), 0u);
    EXPECT_TRUE(fake->requests().empty());
}

// The reply is held back for 1500 ms, and the two commands must return within 500 ms each, while
// the worker is still busy with the post. One request and one notification show that neither
// started anything.
TEST_F(SecurityTokenServiceTest, CommandsWhileARequestRunsStartNothingNew)
{
    start(R"([{"status":200,"delay_ms":1500,"body":"{\"access_token\":\"A\",\"refresh_token\":\"R\"}"}])");
    account.setPassword("pw");
    EXPECT_EQ(sts->Login(""), Tivor::STS::STS_Accepted);
    // Makes sure that the worker is inside the post before the other commands are issued.
    ASSERT_TRUE(fake->waitForRequests(1));
    auto first = std::async(std::launch::async, [&] { return sts->Login("x"); });
    auto second = std::async(std::launch::async, [&] { return sts->RefreshToken(); });
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
    EXPECT_EQ(first.get(), Tivor::STS::STS_Accepted);
    EXPECT_EQ(second.get(), Tivor::STS::STS_Accepted);
    ASSERT_EQ(outcomes.waitFor(1), std::vector<uint64_t> {11});
    EXPECT_EQ(fake->requests().size(), 1u);
}

// With a wait of 600 s the timer cannot fire during the test, so terminate has to end an idle loop
// and not wait for the retry.
TEST_F(SecurityTokenServiceTest, TerminateDuringBackoffReturnsAtOnce)
{
    start(R"([{"status":500,"body":"{\"error\":\"server_error\"}"}])", {600});
    account.setPassword("pw");
    sts->Login("");
    // The log line is the sign that the timer is set; before it, terminate could still meet the
    // running post.
    ASSERT_TRUE(log.waitFor("Started backoff timer with wait timeout 600 seconds", std::chrono::seconds(20)));
    const auto begin = std::chrono::steady_clock::now();
    sts->terminate();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    // A zero timeout returns what is there now: a sequence cut short posts no notification.
    EXPECT_TRUE(outcomes.waitFor(1, std::chrono::seconds(0)).empty());
}

// Two waits give three posts. The lower bounds are 0.1 s below the waits of 1 s and 2 s to allow
// for timer and clock tolerance.
TEST_F(SecurityTokenServiceTest, BackoffWaitsTheSequenceBetweenPosts)
{
    start(R"([{"status":500,"body":"{\"error\":\"server_error\"}"}])", {1, 2});
    sts->Login("pw");
    ASSERT_EQ(outcomes.waitFor(1), std::vector<uint64_t>{10});
    const auto posts = fake->requests();
    ASSERT_EQ(posts.size(), 3u);
    const double first = posts[1]->getValue<double>("time") - posts[0]->getValue<double>("time");
    const double second = posts[2]->getValue<double>("time") - posts[1]->getValue<double>("time");
    EXPECT_GE(first, 0.9);
    EXPECT_GE(second, 1.9);
    EXPECT_LT(first, second);
    EXPECT_TRUE(log.contains("Retried all backoff sequence"));
}

// The trusted folder is empty, so the TLS handshake fails before a request is sent. The exception
// leaves the reply empty, and the login ends with code 10.
TEST_F(SecurityTokenServiceTest, UntrustedServerFailsTheLogin)
{
    trustFake = false;
    start(R"([{"status":200,"body":"{\"access_token\":\"A\",\"refresh_token\":\"R\"}"}])");
    sts->Login("pw");
    ASSERT_EQ(outcomes.waitFor(1), std::vector<uint64_t> {10});
    EXPECT_TRUE(fake->requests().empty());
    EXPECT_EQ(configuration.getString(P0, "sts.access_token", false), "");
}

TEST_F(SecurityTokenServiceTest, EmptyTokenUrlEndsTheLoginWithoutTraffic)
{
    start(R"([{"status":200,"body":"{}"}])");
    // Set after start, which writes a working URL; the service reads the new value when the login
    // begins.
    configuration.setString(P0, "sts.login_url", "", false, false);
    sts->Login("pw");
    ASSERT_EQ(outcomes.waitFor(1), std::vector<uint64_t> {10});
    EXPECT_TRUE(log.contains("Failed to parse URL: "));
    EXPECT_TRUE(fake->requests().empty());
}

} // namespace
