// Signature files pushed by a client into a real hx_service with its engine daemon and the
// installed engine: the installation trusts a publisher key of the test's own, and the set is
// made as a publisher makes it (the packager's sigset, sigcontainer and sign).

#include "EndToEnd.h"
#include "Md5Hex.h"

#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <random>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

constexpr int32_t EventResult = 0x5E000014;
// 2025-01-04 00:00:00 UTC as 100-ns ticks since 1582-10-15.
constexpr int64_t January4 = 139552416000000000;
const std::string SecondPattern = "HALVEX-KIT-SECOND-PATTERN/also-harmless";
const std::string UpdateType = "Tivor.ServiceAPI.NtfUpdate";
const std::string EventType = "Tivor.ServiceAPI.NtfEvent";

class OfflineInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        run({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", work / "key.pem"});
        run({"/usr/bin/openssl", "ec", "-in", work / "key.pem", "-pubout", "-out", work / "key.pub"});
        const std::string secrets = installation.path("etc/hx_secrets.json");
        auto json = Poco::JSON::Parser().parse(readFile(secrets)).extract<Poco::JSON::Object::Ptr>();
        json->set("engine.update.sign.public.key", readFile(work / "key.pub"));
        std::ostringstream text;
        Poco::JSON::Stringifier::stringify(json, text);
        writeFile(secrets, text.str(), 0600);
        installation.configure("all:1");
        service = installation.startWithApi({}, WithDaemon);
        ASSERT_TRUE(service);
        ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s));
    }

    void TearDown() override
    {
        if (service)
            stopService(service);
    }

    void run(const std::vector<std::string>& argv)
    {
        const ChildResult result = runChild(argv, {}, 60s);
        ASSERT_EQ(result.exitCode, 0) << argv[0] << ": " << result.err;
    }

    // A signed set of the kit's test string and the second pattern, dated 2025-01-04.
    std::string signedSet()
    {
        writeFile(work / "list", "1 100 1 1 0 " + toHex(kitTestString()) + "\n2 100 1 1 0 " + toHex(SecondPattern) + "\n");
        run({HX_ENGINEPACK, "sigset", work / "list", work / "set"});
        run({HX_ENGINEPACK, "sigcontainer", "--date", "20250104", "--kinds", "1", "--item", "1:1:" + (work / "set"),
             work / "container"});
        run({HX_ENGINEPACK, "sign", "--key", work / "key.pem", work / "container", work / "exeid_20250104_000000.sig"});
        return readFile(work / "exeid_20250104_000000.sig");
    }

    std::string push(const std::string& path, int32_t id, const std::string& content)
    {
        MsgArgsSignatureFilesInfo request;
        auto* entry = request.add_infos();
        entry->set_filepath(path);
        entry->set_fileid(id);
        entry->set_filedate(January4);
        entry->set_filehash(md5Hex(content));
        entry->set_isfull(true);
        entry->set_updated(false);
        const ServiceAPIResponse answer = client->ask("Update", "updateSigFiles", encode(request));
        return answer.error();
    }

    std::string row(int32_t id) const
    {
        return sql(installation, "etc/update_storage.db", "update.db_key",
                   "SELECT id>12,file_name,file_date,file_hash,length(file_blob),updated FROM update_internal_storage "
                   "WHERE file_id=" + std::to_string(id) + ";");
    }

    // What the listener heard up to the "UPDATE" event: the update phases with their results,
    // and the event's result.
    std::pair<std::vector<std::string>, std::string> heardUntilTheEvent()
    {
        std::string result;
        for (;;) {
            const auto event = client->waitFor(EventType, 30s);
            if (!event)
                break;
            NtfEvent message;
            EXPECT_TRUE(message.ParseFromString(event->data()));
            if (message.name() != "UPDATE")
                continue;
            for (const auto& property : message.properties())
                if (property.key() == EventResult)
                    result = property.value();
            break;
        }
        std::vector<std::string> phases;
        for (const auto& notification : client->heard) {
            if (notification.type() != UpdateType)
                continue;
            NtfUpdate update;
            EXPECT_TRUE(update.ParseFromString(notification.data()));
            phases.push_back(std::to_string(update.updatetype()) + (update.result() ? "+" : "-"));
        }
        return {phases, result};
    }

    TempDir work;
    Installation installation;
    std::unique_ptr<ChildProcess> service;
    std::unique_ptr<Client> client;
};

TEST_F(OfflineInstall, ASignedSetTakenByTheEngineReplacesItsRowAndMovesTheSignatureDate)
{
    client = std::make_unique<Client>(installation, "client-a");
    client->listen({"NtfUpdate", "NtfEvent"});
    const std::string set = signedSet();
    EXPECT_EQ(push(work / "exeid_20250104_000000.sig", 0x10000001, set), "");
    const auto [phases, result] = heardUntilTheEvent();
    ASSERT_FALSE(phases.empty()) << installation.log();
    EXPECT_EQ(phases.front(), "2+");
    EXPECT_EQ(phases.back(), "3+");
    EXPECT_EQ(result, "0");
    EXPECT_EQ(row(0x10000001), "1|exeid_20250104_000000.sig|" + std::to_string(January4) + "|" + md5Hex(set) + "|" +
                                   std::to_string(set.size()) + "|1\n");

    // Bytes the engine refuses stay pending.
    std::string noise(4096, '\0');
    std::mt19937 random(7);
    for (char& c : noise)
        c = static_cast<char>(random());
    writeFile(work / "noise_20250104_000000.sig", noise);
    EXPECT_EQ(push(work / "noise_20250104_000000.sig", 0x1000000C, noise), "Failed update of signature files");
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Not updated signature subtype: 12"));
    EXPECT_EQ(row(0x1000000C), "1|noise_20250104_000000.sig|" + std::to_string(January4) + "|" + md5Hex(noise) +
                                   "|4096|0\n");

    stopService(service);
    Poco::JSON::Object::Ptr node = installation.configuration()->getObject("default");
    for (const char* name : {"update", "lastupdate", "datetime"})
        node = node->getObject(name);
    EXPECT_EQ(node->get("user_value").toString(), std::to_string(January4));
}

} // namespace
