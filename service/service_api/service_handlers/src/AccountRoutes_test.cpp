// The "STS" and "ZaZodizoz" routes.
#include "HandlersFixture.h"

#include <Tivor/Account/ZaZodizozSOAP.h>
#include <Tivor/STS/SecurityTokenService.h>

#include <gtest/gtest.h>

namespace Tivor::ServiceAPI::Testing {
namespace {

// A token service and an account client that answer what the test sets and record passwords.
struct FakeTokenService : STS::SecurityTokenService {
    // The tag picks the base constructor, and Login below is overridden, so the fake's own code
    // answers each login.
    FakeTokenService() : SecurityTokenService(NoImplementation{}) {}
    STS::STS_Error Login(const std::string& password) override
    {
        // Passwords are kept in call order, empty ones included, so a test can compare the whole
        // sequence.
        passwords.push_back(password);
        return answer;
    }
    STS::STS_Error answer = STS::STS_Accepted;
    std::vector<std::string> passwords;
};

// Both operations give back the same answer field, but only getLoginUser records a password, so
// getZaZodizoz calls leave no trace in the list.
struct FakeAccount : ZaZodizoz::ZaZodizozSOAP {
    ZaZodizoz::ZaZodizozError getZaZodizoz() override { return answer; }
    ZaZodizoz::ZaZodizozError getLoginUser(const std::string& password) override
    {
        passwords.push_back(password);
        return answer;
    }
    ZaZodizoz::ZaZodizozError answer;
    std::vector<std::string> passwords;
};

// Puts both fakes in place before the server starts. They are held by address, so what a test sets
// in them between requests shows in the next answer.
class AccountRoutesTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        securityTokenService = &tokens;
        account = &accountClient;
    }

    FakeTokenService tokens;
    FakeAccount accountClient;
};

TEST_F(AccountRoutesTest, RoutesAnswerTheServicesResults)
{
    MsgArgsSTSCred credentials;
    credentials.set_password("a&b=c+d%");
    MsgArgsPassword password;
    password.set_password("p<w");
    struct Row {
        const char* service;
        const char* operation;
        std::optional<std::string> data;
        STS::STS_Error sts;
        ZaZodizoz::ZaZodizozError account;
        std::string bytes;
    };
    // The bytes are protobuf in hex: 08 tags field 1, 10 field 2 and 1a the text in field 3. {3,
    // 199, "h"} gives 08 03, then 10 c7 01 (0x47 + 128 = 199), then 1a 01 68. {0, -1, ""} gives
    // 0800 alone, and an empty text is left out.
    const std::vector<Row> rows{
        {"STS", "login", std::nullopt, STS::STS_NoAccount, {}, "0802"},
        {"STS", "login", std::nullopt, STS::STS_NoPassword, {}, "0803"},
        {"STS", "loginWithCredentials", credentials.SerializeAsString(), STS::STS_Accepted, {}, "0800"},
        {"ZaZodizoz", "getZaZodizoz", std::nullopt, {}, {0, -1, ""}, "0800"},
        {"ZaZodizoz", "getZaZodizoz", std::nullopt, {}, {1, 52, ""}, "08011034"},
        {"ZaZodizoz", "getZaZodizoz", std::nullopt, {}, {3, 199, "h"}, "080310c7011a0168"},
        {"ZaZodizoz", "getZaZodizoz", std::nullopt, {}, {2, 500, ""}, "080210f403"},
        {"ZaZodizoz", "getLoginUser", password.SerializeAsString(), {}, {1, 57, ""}, "08011039"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.service) + "." + row.operation + " " + row.bytes);
        tokens.answer = row.sts;
        accountClient.answer = row.account;
        const ServiceAPIResponse response = ask(row.service, row.operation, row.data);
        EXPECT_FALSE(response.has_error());
        EXPECT_EQ(hx::test::toHex(response.result()), row.bytes);
    }
    // The two login rows carry no data and so record empty passwords, while the credentials arrive
    // with their special characters unchanged.
    EXPECT_EQ(tokens.passwords, (std::vector<std::string>{"", "", "a&b=c+d%"}));
    EXPECT_EQ(accountClient.passwords, std::vector<std::string>{"p<w"});
}

// Uses the plain fixture, so neither fake is installed.
TEST_F(HandlersTest, TokenRoutesWithoutATokenServiceAnswerFailure)
{
    hx::test::LogCapture api("HX_API");
    EXPECT_EQ(hx::test::toHex(ask("STS", "login").result()), "0804");
    EXPECT_TRUE(api.contains("ERROR Security Token Service instance is not created."));
    EXPECT_EQ(hx::test::toHex(ask("ZaZodizoz", "getZaZodizoz").result()), "0801");
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
