// The account and token routes of a real hx_service child, with the account and token web
// services played by the Python fakes as child processes.
#include <hx/test/FakeWebService.h>
#include <hx/test/Installation.h>

#include <Poco/JSON/Object.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// Distinct enough that a log line holding one is no accident.
const std::string Password = "pw<Zk7\"q";
// Holds characters that have a meaning in form encoding (&, =, + and %), so a missing escape would
// change the value that the token fake decodes.
const std::string FormPassword = "a&b=c+d%Qx";
const std::string AccessToken = "AccessTok-5b1e";
const std::string RefreshToken = "RefreshTok-77c2";

// Builds the answer list for the account fake: a JSON array with one HTTP 200 reply whose body is
// a SOAP envelope around the given members. Poco's stringify escapes the quotes inside the XML, so
// callers pass plain markup.
std::string soapAnswer(const std::string& members)
{
    std::ostringstream out;
    Poco::JSON::Object answer;
    answer.set("status", 200);
    answer.set("body",
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><R><Result>" + members
            + "</Result></R></s:Body></s:Envelope>");
    out << "[";
    answer.stringify(out);
    out << "]";
    return out.str();
}

// Gives one member of a JSON object, without outer braces, to be spliced into a larger fragment.
// Nothing is escaped, so the value must not hold quotes or backslashes.
std::string text(const std::string& key, const std::string& value)
{
    return "\"" + key + "\": {\"user_value\": \"" + value + "\", \"attrs\": 1}";
}

// Each test calls start() first, because the fakes and the service are null until then; TearDown
// copes with a service that never started.
class AccountEndToEnd : public ::testing::Test {
protected:
    // The service at TRACE with the fakes' endpoints; the token fake's CA in <data>/etc/ca.
    void start(const std::string& soapAnswers, const std::string& email, bool loginRequired)
    {
        soap = std::make_unique<FakeWebService>("soap_fake.py", soapAnswers);
        // The token reply is JSON held in a string of the outer JSON, hence the backslashes that
        // stay in the raw literals.
        oauth = std::make_unique<FakeWebService>("oauth_fake.py",
            R"([{"status":200,"body":"{\"access_token\":\")" + AccessToken + R"(\",\"refresh_token\":\")" + RefreshToken
                + R"(\"}"}])",
            FakeWebService::Options {.tls = true, .env = {}, .arguments = {}});
        // The fakes must already run here, since their URLs go into the settings. State starts at
        // 2 and update.required at true, so a test that later reads 3, 1 or false has seen the
        // service change them.
        const std::string members = R"("product": {"zazodizoz": {)" + text("url", soap->url("/Service.svc"))
            + R"(, "state": {"user_value": 2, "attrs": 1})"
            + R"(, "xml": {"namespace": {"user_value": "http://example.test/ZaZodizoz", "attrs": 1}}},)"
            + R"( "license": {"zazodizoz": {)" + text("id", "ZZ-1")
            + R"(, "update": {"required": {"user_value": true, "attrs": 1}}}, "user": {)" + text("email", email)
            + R"(}}}, "sts": {)" + text("login_url", oauth->url("/login"))
            + R"(, "login": {"required": {"user_value": )" + (loginRequired ? "true" : "false") + R"(, "attrs": 1}}})";
        installation.configure("all:0", members);
        const std::string ca = installation.path("etc/ca");
        std::filesystem::create_directories(ca);
        std::filesystem::copy_file(oauth->caPath(), ca + "/fake.pem");
        ::chmod(ca.c_str(), 0755);
        service = installation.startWithApi();
        ASSERT_TRUE(service);
    }

    // Runs one API call through the probe program and returns what it printed, such as "id=1" and
    // "result=0800" on two lines. A probe that doesn't exit within 40 seconds fails the test, but
    // the output is still returned.
    std::string call(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all {"call"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ChildResult result = installation.probe(all, 40s);
        EXPECT_TRUE(result.exited) << result.err;
        return result.out;
    }

    // Follows a dotted name through the saved configuration's "default" object. For
    // "product.license.user.email" the loop steps into product, license and user, and leaves
    // "email" as the last lookup. A missing node or one without user_value gives "<absent>", so a
    // comparison fails with a readable text instead of a null access.
    std::string setting(const std::string& dotted) const
    {
        Poco::JSON::Object::Ptr node = installation.configuration()->getObject("default");
        std::string rest = dotted;
        for (auto dot = rest.find('.'); dot != std::string::npos; dot = rest.find('.')) {
            node = node->getObject(rest.substr(0, dot));
            if (!node) {
                return "<absent>";
            }
            rest = rest.substr(dot + 1);
        }
        node = node->getObject(rest);
        return node && node->has("user_value") ? node->get("user_value").toString() : "<absent>";
    }

    void TearDown() override
    {
        // The service is stopped and waited for before the log is read, so that lines written
        // during shutdown are searched too.
        if (service) {
            service->sendSignal(SIGTERM);
            service->wait(30s);
        }
        // No secret of the run reaches the log.
        const std::string log = installation.log();
        if (::testing::Test::HasFailure()) {
            std::istringstream lines(log);
            for (std::string line; std::getline(lines, line);) {
                if (line.find("my_account") != std::string::npos || line.find("STS") != std::string::npos) {
                    std::cerr << line << "\n";
                }
            }
        }
        // Besides the run's passwords and tokens, the list has "soapenv:Envelope" and
        // "grant_type=", which would show up if a whole request body were logged.
        const std::vector<std::string> secrets {Password, FormPassword, AccessToken, RefreshToken, "Zq9GoZ7cBh1kIf9S",
            "Hb7Lm2QxVn9Rt4Wc", "soapenv:Envelope", "grant_type="};
        for (const std::string& secret : secrets) {
            EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        }
    }

    // Declared first and so destroyed last, after the child processes that use it.
    Installation installation;
    std::unique_ptr<FakeWebService> soap;
    std::unique_ptr<FakeWebService> oauth;
    std::unique_ptr<ChildProcess> service;
};

// Encodes a protobuf message with the password as field 1: tag 0x0a, one length byte, then the
// text. The 8-character Password starts with 0x0a 0x08. One length byte is enough only up to 127
// characters. The braces matter: with parentheses, std::string would take 0x0a as a repeat count.
std::string passwordData(const std::string& password)
{
    return toHex(std::string {0x0a, static_cast<char>(password.size())} + password);
}

// The account service's answer replaces the id ZZ-1 and the old email, and clears the update flag,
// while the state stays at 2.
TEST_F(AccountEndToEnd, AccountRecordIsStored)
{
    start(soapAnswer("<ReturnCode>102</ReturnCode><ZaZodizozId>ZZ-2</ZaZodizozId><Email>n@x.test</Email>"), "o@x.test",
        false);
    EXPECT_EQ(call({"ZaZodizoz", "getZaZodizoz"}), "id=1\nresult=0800\n");
    EXPECT_EQ(setting("product.license.zazodizoz.id"), "ZZ-2");
    EXPECT_EQ(setting("product.license.user.email"), "n@x.test");
    EXPECT_EQ(setting("product.zazodizoz.state"), "2");
    EXPECT_EQ(setting("product.license.zazodizoz.update.required"), "false");
}

TEST_F(AccountEndToEnd, UserLoginStartsTheTokenLogin)
{
    start(soapAnswer("<ReturnCode>1000</ReturnCode><ZaZodizozId>ZZ-1</ZaZodizozId>"), "u@x.test", true);
    auto listener = std::make_unique<ChildProcess>(
        installation.probeCommand({"listen", "--filter", "NtfSTSRequestComplete", "--count", "1"}),
        installation.environment());
    // Waits up to 10 seconds (200 times 50 ms) for the listener to report its filter, since a
    // notification sent before that would be missed.
    for (int i = 0; i < 200 && listener->err().find("filter set") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(call({"ZaZodizoz", "getLoginUser", "--data", passwordData(Password)}), "id=1\nresult=0800\n");
    const ChildResult heard = listener->wait(30s);
    EXPECT_NE(heard.out.find("data=080b"), std::string::npos) << heard.out << heard.err;
    EXPECT_EQ(setting("product.zazodizoz.state"), "3");
    EXPECT_EQ(setting("sts.access_token"), AccessToken);
    ASSERT_TRUE(oauth->waitForRequests(1));
    // Form fields are checked by position, each a name and value pair: index 1 is the email and
    // index 2 the password.
    const auto form = oauth->requests()[0]->getArray("form");
    EXPECT_EQ(form->getArray(2)->getElement<std::string>(1), Password);
    // The password is remembered: a login without one uses it.
    EXPECT_EQ(call({"STS", "login"}), "id=1\nresult=0800\n");
}

TEST_F(AccountEndToEnd, TokenLoginWithCredentials)
{
    start(soapAnswer("<ReturnCode>1000</ReturnCode>"), "u@x.test", false);
    // With an email but no password the login is refused. It sends no request either, as the first
    // one recorded below already carries FormPassword.
    EXPECT_EQ(call({"STS", "login"}), "id=1\nresult=0803\n");
    EXPECT_EQ(call({"STS", "loginWithCredentials", "--data", passwordData(FormPassword)}), "id=1\nresult=0800\n");
    ASSERT_TRUE(oauth->waitForRequests(1));
    const auto form = oauth->requests()[0]->getArray("form");
    EXPECT_EQ(form->getArray(1)->getElement<std::string>(1), "u@x.test");
    EXPECT_EQ(form->getArray(2)->getElement<std::string>(1), FormPassword);
    EXPECT_TRUE(soap->requests().empty());
}

// Without an email the token login answers 0802, not the 0803 given when just the password is
// missing, and the account service isn't contacted.
TEST_F(AccountEndToEnd, TokenLoginIsRefusedWithoutAccountOrPassword)
{
    start(soapAnswer("<ReturnCode>1000</ReturnCode>"), "", false);
    EXPECT_EQ(call({"STS", "login"}), "id=1\nresult=0802\n");
    EXPECT_EQ(call({"ZaZodizoz", "getLoginUser", "--data", passwordData(Password)}), "id=1\nresult=08011039\n");
    EXPECT_TRUE(soap->requests().empty());
}

// One reply of the account fake and what must follow: the hex printed after "result=", then the
// state and update flag as setting() returns them. The name becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct RecordCase {
    const char* name;
    std::string answers;
    std::string printed;
    std::string state;
    std::string refreshRequired;
};

class AccountRecordEndToEnd : public AccountEndToEnd, public ::testing::WithParamInterface<RecordCase> { };

TEST_P(AccountRecordEndToEnd, AnswerStateAndRefreshFlag)
{
    const RecordCase& c = GetParam();
    start(c.answers, "o@x.test", false);
    EXPECT_EQ(call({"ZaZodizoz", "getZaZodizoz"}), "id=1\nresult=" + c.printed + "\n");
    EXPECT_EQ(setting("product.zazodizoz.state"), c.state);
    EXPECT_EQ(setting("product.license.zazodizoz.update.required"), c.refreshRequired);
}

std::string http500()
{
    return R"([{"status": 500, "body": ""}])";
}

// Only Reserved moves the state away from 2; Reserved and Refused clear the update flag, and the
// others leave it true for another try. Failures carry the received code as a protobuf varint in
// field 2 (tag 10): 100 is 64, 199 is c701, and HTTP status 500 is f403.
INSTANTIATE_TEST_SUITE_P(Replies, AccountRecordEndToEnd,
    ::testing::Values(RecordCase {"NoEmail", soapAnswer("<ReturnCode>102</ReturnCode><ZaZodizozId>ZZ-3</ZaZodizozId>"),
                          "08011034", "2", "true"},
        RecordCase {"Reserved",
            soapAnswer("<ReturnCode>101</ReturnCode><ZaZodizozId>ZZ-3</ZaZodizozId><Email>n@x.test</Email>"), "0800",
            "1", "false"},
        RecordCase {"Refused", soapAnswer("<ReturnCode>100</ReturnCode>"), "08031064", "2", "false"},
        RecordCase {"Later", soapAnswer("<ReturnCode>199</ReturnCode>"), "080310c701", "2", "true"},
        RecordCase {"HttpError", http500(), "080210f403", "2", "true"}),
    [](const ::testing::TestParamInfo<RecordCase>& param) { return std::string(param.param.name); });

} // namespace
