#pragma once

// A real hx_service with its engine daemon and the installed engine, on an installation that
// trusts a publisher key of the test's own; signature sets made as a publisher makes them
// (the packager's sigset, sigcontainer and sign), and a client that follows the updates.

#include "EndToEnd.h"
#include "Md5Hex.h"
#include "SecretEntry.h"

#include <Poco/JSON/Parser.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx::test::e2e {

inline constexpr int32_t EventResultKey = 0x5E000014;
inline const std::string SecondPattern = "HALVEX-KIT-SECOND-PATTERN/also-harmless";
inline const std::string UpdateType = "Tivor.ServiceAPI.NtfUpdate";
inline const std::string EventType = "Tivor.ServiceAPI.NtfEvent";
// 2025-01-04 00:00:00 UTC as 100-ns ticks since 1582-10-15.
inline constexpr int64_t January4 = 139552416000000000;

class UpdateService : public ::testing::Test {
protected:
    void SetUp() override
    {
        run({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", work / "key.pem"});
        run({"/usr/bin/openssl", "ec", "-in", work / "key.pem", "-pubout", "-out", work / "key.pub"});
        setSecret(installation, "engine.update.sign.public.key", readFile(work / "key.pub"));
        // The installation copy with its attributes, as a service leaves it: clients such as
        // hx_cmd read only what those attributes let them.
        auto configuration = Poco::JSON::Parser()
                                 .parse(readConfiguration(installation.data(), installation.conf() + ".install"))
                                 .extract<Poco::JSON::Object::Ptr>();
        configuration->getObject("default")->getObject("logger")->getObject("level")->set("user_value", "all:1");
        installation.storeConfiguration(configuration);
    }

    void TearDown() override
    {
        if (service)
            stopService(service);
    }

    void start()
    {
        service = installation.startWithApi({}, WithDaemon);
        ASSERT_TRUE(service);
        ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s));
        client = std::make_unique<Client>(installation, "client-a");
        client->listen({"NtfUpdate", "NtfEvent"});
    }

    // The same service with the engine daemon left out: the pool never finds an engine.
    void startWithoutEngine()
    {
        service = installation.startWithApi();
        ASSERT_TRUE(service);
        client = std::make_unique<Client>(installation, "client-a");
        client->listen({"NtfUpdate", "NtfEvent"});
    }

    void run(const std::vector<std::string>& argv)
    {
        const ChildResult result = runChild(argv, {}, 60s);
        ASSERT_EQ(result.exitCode, 0) << argv[0] << ": " << result.err;
    }

    // A signed set of the kit's test string and the second pattern of that date (yyyymmdd),
    // written to path; its bytes.
    std::string signedSet(const std::string& date, const std::string& path)
    {
        writeFile(work / "list", "1 100 1 1 0 " + toHex(kitTestString()) + "\n2 100 1 1 0 " + toHex(SecondPattern) + "\n");
        run({HX_ENGINEPACK, "sigset", work / "list", work / "set"});
        run({HX_ENGINEPACK, "sigcontainer", "--date", date, "--kinds", "1", "--item", "1:1:" + (work / "set"),
             work / "container"});
        run({HX_ENGINEPACK, "sign", "--key", work / "key.pem", work / "container", path});
        return readFile(path);
    }

    // Pushes one full file of that date for the id, as a client installs offline; the error.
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
        return client->ask("Update", "updateSigFiles", encode(request)).error();
    }

    // What the client heard up to the next "UPDATE" event: the update phases as "<type>+" or
    // "<type>-" by result, and the event's result ("" when no event came).
    std::pair<std::vector<std::string>, std::string> heardUntilTheEvent()
    {
        std::string result;
        while (const auto event = client->waitFor(EventType, 60s)) {
            NtfEvent message;
            EXPECT_TRUE(message.ParseFromString(event->data()));
            if (message.name() != "UPDATE")
                continue;
            for (const auto& property : message.properties())
                if (property.key() == EventResultKey)
                    result = property.value();
            break;
        }
        std::vector<std::string> phases;
        for (const auto& notification : client->heard) {
            if (notification.type() != UpdateType)
                continue;
            NtfUpdate update;
            EXPECT_TRUE(update.ParseFromString(notification.data()));
            phases.push_back(phaseText(update));
        }
        return {phases, result};
    }

    // "<type>+", or "<type>-" followed by the failure's value when the notification gives one.
    static std::string phaseText(const NtfUpdate& update)
    {
        return std::to_string(update.updatetype()) + (update.result() ? "+" : "-")
            + (update.has_failure() ? std::to_string(update.failure()) : "");
    }

    // The update phases heard from the notification at index `from` on, up to the end of the
    // update (phase 3 or 5): for an update that posts no "UPDATE" event.
    std::vector<std::string> phasesUntilTheEnd(size_t from)
    {
        for (;;) {
            std::vector<std::string> phases;
            for (size_t i = from; i < client->heard.size(); ++i) {
                if (client->heard[i].type() != UpdateType)
                    continue;
                NtfUpdate update;
                EXPECT_TRUE(update.ParseFromString(client->heard[i].data()));
                phases.push_back(phaseText(update));
                if (update.updatetype() == UPDATE_EVENT_FINISHED || update.updatetype() == UPDATE_EVENT_NO_ENGINE)
                    return phases;
            }
            if (!client->waitFor(UpdateType, 60s))
                return phases;
        }
    }

    // "update.lastupdate.datetime" as the stopped service saved it.
    std::string lastUpdate()
    {
        if (service)
            stopService(service);
        Poco::JSON::Object::Ptr node = installation.configuration()->getObject("default");
        for (const char* name : {"update", "lastupdate", "datetime"})
            node = node ? node->getObject(name) : node;
        return node && node->has("user_value") ? node->get("user_value").toString() : "<none>";
    }

    TempDir work;
    Installation installation;
    std::unique_ptr<ChildProcess> service;
    std::unique_ptr<Client> client;
};

} // namespace hx::test::e2e
