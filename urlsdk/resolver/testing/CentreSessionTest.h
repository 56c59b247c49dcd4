#pragma once

// A test suite's set-up around the test centre: sessions to its centres,
// each with its own settings and a synchronous curl container made as the
// broker makes one.

#include "Session.h"
#include "TestCentre.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RAVOSDK::testing {

// The curl owner told that a centre stopped answering; nobody listens here.
class QuietCurlOwner : public drx::http::ISession {
public:
    void invalidate(const std::string&) override {}
};

class CentreSessionTest : public ::testing::Test {
protected:
    explicit CentreSessionTest(const std::vector<std::string>& addresses = {"127.0.0.1"}) : centre(addresses) {}

    // A session to the centre at address, named by it as the tests' centres
    // are (empty: the centre c1.test, not resolved); extra settings are
    // appended to the connection string; port 0 is the centre's.
    CPtr<CSession> Session(const std::string& address = "127.0.0.1", const std::string& extra = "",
                           uint16_t port = 0)
    {
        CPtr<CSession> session = MakeObject<CSession>();
        std::string connection = "ServerAddress=127.0.0.%d;Port=" + std::to_string(port ? port : centre.port()) +
                                 ";TempDir=" + temp.path() + ";" + extra;
        session->Init(address.empty() ? "c1.test" : address, address, connection.c_str());
        session->SetCurlContainer(centre.syncCurl(owner, port));
        return session;
    }

    static std::string LastText(CSession& session)
    {
        ravostring text;
        session.GetLastCommStatus(text);
        return text.c_str();
    }

    drx::test::TestCentre centre;
    hx::test::TempDir temp;
    QuietCurlOwner owner;
};

} // namespace RAVOSDK::testing
