// The engine as installed behind a real daemon: a data folder provisioned from the build laid
// out as an installation, QivapiDaemon started on its ini as the supervisor starts it, and the
// client requests of the rows that use it.
#pragma once

#include "DaemonFixture.h"
#include "KitInstallation.h"
#include "qivapi.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace Tivor::QivapiTest {

class KitDaemonTest : public DaemonTest {
protected:
    void SetUp() override
    {
        DaemonTest::SetUp();
        if (HasFatalFailure())
            return;
        data = dir + "/data";
        const engine_test::ChildResult provisioned = kit_test::provision(data);
        ASSERT_EQ(provisioned.status, 0) << provisioned.err;
        engineFolder = data + "/qivapi/";
        ::setenv("APP_DATAPATH", data.c_str(), 1);
        prepareData();
        if (HasFatalFailure())
            return;
        // Under the sanitizer build, freed memory waits in the sanitizer's quarantine (hundreds
        // of MiB) and would read as the daemon's growth; it is off so the size shows leaks only.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string options = sanitizer != nullptr && *sanitizer != '\0' ? std::string(sanitizer) + ":" : "";
        ::setenv("ASAN_OPTIONS", (options + "quarantine_size_mb=0").c_str(), 1);
        testString = kit_test::testString();
        ASSERT_EQ(testString.size(), 68u);
        // Where the service sends it too.
        stderrPath = data + "/log/qivapi_daemon.stderr";
        launchDaemon(data + "/qivapi/qivapi-daemon.ini", HX_QIVAPI_RUN_DIR "/qivapi.sock");
    }

    // What a test adds to the provisioned data folder before the daemon starts.
    virtual void prepareData() {}

    Message request(Client& c, std::uint32_t type, const QivapiWire::Id16& clid, const std::vector<std::uint8_t>& payload = {})
    {
        c.send(type, clid, payload);
        auto reply = c.receive();
        EXPECT_TRUE(reply.has_value()) << "no reply to " << type;
        return reply.value_or(Message{});
    }

    QivapiWire::Id16 instance(Client& c)
    {
        const Message created =
            request(c, QivapiWire::QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, QivapiWire::Id16{}, initPayload(engineFolder, 1));
        EXPECT_EQ(created.header.type, 12u);
        EXPECT_EQ(resultOf(created), 0u);
        return created.header.clid;
    }

    // An option of the anti-malware functionality (1).
    void option(Client& c, const QivapiWire::Id16& clid, std::uint32_t which, std::uint32_t value)
    {
        EXPECT_EQ(resultOf(request(c, QivapiWire::QIVAPI_SET_CONFIG_ANALYSIS, clid, u32Payload({1, which, value}))), 0u);
    }

    // The end of an analysis: reply 2 with its result.
    void expectAnalysisEnd(Client& c, std::uint32_t result = 0)
    {
        const auto end = c.receive();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->header.type, 2u);
        EXPECT_EQ(resultOf(*end), result);
    }

    // Sends the answer to a result message and expects the analysis to end well.
    void answerResult(Client& c)
    {
        c.send(QivapiWire::QIVAPI_CALLBACK_RESULT_ANSWER, QivapiWire::Id16{}, u32Payload({0}));
        expectAnalysisEnd(c);
    }

    // Reply 10 of an extended query: its result and the names of the entries.
    std::uint32_t names(Client& c, const QivapiWire::Id16& clid, const std::vector<std::uint32_t>& ids,
                        std::vector<std::string>* found = nullptr)
    {
        std::vector<std::uint8_t> p(QivapiWire::GetConfigClid::lengthFor(static_cast<std::uint32_t>(ids.size())), 0);
        QivapiWire::putU32(p.data() + QivapiWire::GetConfigClid::kKind, QivapiWire::GetConfigClid::kKindIexm);
        QivapiWire::putU32(p.data() + QivapiWire::GetConfigClid::kCount, static_cast<std::uint32_t>(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i)
            QivapiWire::putU32(p.data() + QivapiWire::GetConfigClid::kEntries + 69 * i, ids[i]);
        const Message reply = request(c, QivapiWire::QIVAPI_GET_CONFIG_CLID, clid, p);
        EXPECT_EQ(reply.header.type, 10u);
        EXPECT_EQ(reply.payload.size(), 8 + 69 * ids.size());
        if (found != nullptr && reply.payload.size() == 8 + 69 * ids.size()) {
            found->clear();
            for (std::size_t i = 0; i < ids.size(); ++i)
                found->push_back(QivapiWire::getText(reply.payload.data() + 8 + 69 * i + 4, 65));
        }
        return resultOf(reply);
    }

    void closeAndFree(Client& c, const QivapiWire::Id16& clid, const QivapiWire::Id16& item)
    {
        const Message closed = request(c, QivapiWire::QIVAPI_CLOSE_ITEM, clid, idPayload(item));
        EXPECT_EQ(closed.header.type, 4u);
        EXPECT_EQ(resultOf(closed), 0u);
        const Message freed = request(c, QivapiWire::QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid);
        EXPECT_EQ(freed.header.type, 6u);
        EXPECT_EQ(resultOf(freed), 0u);
    }

    std::string data;
    std::string engineFolder;
    std::string testString;
};

} // namespace Tivor::QivapiTest
