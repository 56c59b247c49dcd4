// The service API of a real hx_service child on a provisioned data folder, spoken to by
// hx_api_probe children (and, where one client must both post and listen, the test client).
#include <hx/Proto/ProtoChecked.h>
#include <hx/test/ApiTestClient.h>
#include <hx/test/Installation.h>
#include <service_api/service_api.pb.h>

#include <Poco/JSON/Object.h>
#include <Poco/RegularExpression.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;
using namespace Tivor::ServiceAPI;

// A message that fails to serialize marks the test as failed but does not stop it, since the fatal
// ASSERT macros cannot be used in a function that returns a value. The caller then goes on with
// whatever bytes were written.
std::string encode(const google::protobuf::MessageLite& msg)
{
    std::string bytes;
    EXPECT_TRUE(Tivor::Proto::serializeChecked(msg, bytes));
    return bytes;
}

// The request bytes of a read route.
std::string keyData(const std::string& key)
{
    MsgArgsOptionKey args;
    args.set_key(key);
    return toHex(encode(args));
}

// Runs one probe to its end and returns its output. The probe is expected to exit with 0 even when
// the service answers with an error: such an answer shows up as an error= line in the output, so
// callers compare the text and not the exit code. Each call is a new probe process with a single
// request, which is why the answers checked in these tests all carry id=1.
ChildResult call(const Installation& installation, const std::string& service, const std::string& operation,
                 const std::optional<std::string>& hexData = std::nullopt)
{
    std::vector<std::string> arguments = {"call", service, operation};
    // No value and an empty value differ: without a value the --data option is left out
    // altogether, while an empty string would still be passed on as data.
    if (hexData) {
        arguments.push_back("--data");
        arguments.push_back(*hexData);
    }
    ChildResult result = installation.probe(arguments);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << service << "." << operation << ": " << result.err;
    return result;
}

// A probe that listens in the background; ready once its filter is in place.
std::unique_ptr<ChildProcess> startListener(const Installation& installation, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"listen"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto listener = std::make_unique<ChildProcess>(installation.probeCommand(arguments), installation.environment());
    // Polls the probe's error output for at most 100 times 50 ms, about five seconds. Callers
    // trigger the notification right after this returns, so without the wait it could be sent
    // before the filter is in place and the listener would miss it.
    for (int i = 0; i < 100 && listener->err().find("filter set") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(listener->err().find("filter set"), std::string::npos) << listener->err();
    return listener;
}

// A fixture configuration: a readable name, a secret, a locked key, a writable list and switch.
const char* const FixtureMembers = R"(
  "diagnostic": {"safemode": {"limit": {"user_value": 3, "locked": true, "locked_value": 3, "attrs": 3}}},
  "engine": {"fs": {"path": {"exclusion": {"list": {"user_value": "/a", "attrs": 3}}}}},
  "product": {"name": {"user_value": "Halvex E2E", "attrs": 1}},
  "protection": {"av": {"enable": {"user_value": true, "attrs": 3}}},
  "proxy": {"password": {"user_value": "s3cret", "attrs": 3}})";

// Follows the configuration routes from the client's side: a change that is announced to a
// listener, reads and writes that succeed or are refused, and a secret that must appear neither in
// an answer nor in the log. The cases share one running service, so later checks see what earlier
// writes left behind.
TEST(ServiceApiEndToEnd, ConfigurationSecretsAndChangeNotifications)
{
    Installation installation;
    installation.configure("all:2", FixtureMembers);
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);

    // A configuration change reaches a client that listens to everything.
    std::unique_ptr<ChildProcess> listener = startListener(installation, {"--filter", "ALL", "--count", "1"});
    // A successful set is answered with the key and value now held, here the same bytes as the
    // request.
    EXPECT_EQ(call(installation, "Configuration", "setBool", "121470726f74656374696f6e2e61762e656e61626c651800").out,
              "id=1\nresult=121470726f74656374696f6e2e61762e656e61626c651800\n");
    const ChildResult heard = listener->wait(10s);
    ASSERT_EQ(heard.exitCode, 0) << heard.err;
    const std::string prefix = "ntf type=Tivor.ServiceAPI.NtfEvent subtype=PROTECTION_AV data=";
    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with test. It has to be fatal, because the next line cuts the output by the length of
    // this prefix.
    ASSERT_EQ(heard.out.rfind(prefix, 0), 0u) << heard.out;
    // Takes what lies between the prefix and the final newline; the last minus one drops that
    // newline, which would not be valid hex.
    const std::string dataHex = heard.out.substr(prefix.size(), heard.out.size() - prefix.size() - 1);
    EXPECT_EQ(std::count(heard.out.begin(), heard.out.end(), '\n'), 1);
    NtfEvent event;
    ASSERT_TRUE(event.ParseFromString(fromHex(dataHex)));
    EXPECT_EQ(event.name(), "PROTECTION_AV");
    EXPECT_EQ(event.sampleid(), -1);
    // Only a fragment of the event is compared, so its other contents may differ from run to run.
    EXPECT_NE(dataHex.find("520d08808080f001120566616c7365"), std::string::npos) << dataHex;

    // The product definition may have renamed the product at start-up: the answer is what
    // the configuration holds now.
    MsgArgsOptionString name;
    name.set_key("product.name");
    name.set_value(installation.configuration()
                       ->getObject("default")
                       ->getObject("product")
                       ->getObject("name")
                       ->getValue<std::string>("user_value"));
    EXPECT_EQ(call(installation, "Configuration", "getString", "120c70726f647563742e6e616d65").out,
              "id=1\nresult=" + toHex(encode(name)) + "\n");
    // The read is logged with its key. The level all:2 set at the start has to let this line
    // through.
    EXPECT_NE(installation.log().find("Configuration.getString(0, product.name)"), std::string::npos);

    struct Case {
        const char* operation;
        std::optional<std::string> data;
        std::string answer;
    };
    const std::string locked = "diagnostic.safemode.limit";
    MsgArgsOptionBool unknownBool;
    unknownBool.set_key("no.such.key");
    unknownBool.set_value(true);
    MsgArgsOptionInt lockedInt;
    lockedInt.set_key(locked);
    lockedInt.set_value(9);
    MsgArgsOptionString readOnly;
    readOnly.set_key("product.name");
    readOnly.set_value("x");
    MsgArgsOptionListString readOnlyList;
    readOnlyList.set_key("product.name");
    MsgArgsOptionListString emptyList;
    emptyList.set_key("engine.fs.path.exclusion.list");
    // Each case but the last is refused for its own reason: a key that does not exist, a key whose
    // fixture entry is locked, a key that clients may not write, or a request without data. The
    // error texts differ between the operations and are compared exactly. The last case shows that
    // an empty list is a valid value: it replaces the /a of the fixture and comes back empty.
    const Case cases[] = {
        {"getString", keyData("no.such.key"), "error=internal error: key does not exist"},
        {"setBool", toHex(encode(unknownBool)), "error=internal error, can't set value: no.such.key"},
        {"setInt", toHex(encode(lockedInt)), "error=internal error, cant set value: " + locked},
        {"setString", toHex(encode(readOnly)), "error=internal error, cant set valueproduct.name"},
        {"setListString", toHex(encode(readOnlyList)), "error=internal error, cant set value"},
        {"getBool", std::nullopt, "error=internal error, failed to get response msg."},
        {"setListString", toHex(encode(emptyList)), "result=" + toHex(encode(emptyList))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(installation, "Configuration", c.operation, c.data).out, "id=1\n" + c.answer + "\n")
            << c.operation;
    }
    // Runs after the cases above, so it also proves that the refused attempt to write 9 to the
    // locked key changed nothing: the value read is still the 3 of the fixture.
    MsgArgsOptionInt three;
    three.set_key(locked);
    three.set_value(3);
    EXPECT_EQ(call(installation, "Configuration", "getInt", keyData(locked)).out,
              "id=1\nresult=" + toHex(encode(three)) + "\n");

    // Secrets: never read back, never logged, even with every logger at TRACE.
    MsgArgsOptionString password;
    password.set_key("proxy.password");
    // The read succeeds, but the value comes back empty although the fixture holds a password. A
    // client therefore cannot tell from this answer whether one is set.
    password.set_value("");
    EXPECT_EQ(call(installation, "Configuration", "getString", keyData("proxy.password")).out,
              "id=1\nresult=" + toHex(encode(password)) + "\n");
    MsgArgsLogLevels trace;
    trace.set_logconfigurationstring("all:0");
    // The level has to change before the password is written, or the log lines of that write would
    // not be put to the test at the most talkative level.
    call(installation, "Logger", "setModulesLogLevel", toHex(encode(trace)));
    // The new password starts with the text of the old one, so the single search for s3cret at the
    // end covers both.
    password.set_value("s3cret-too");
    MsgArgsOptionString readBack;
    readBack.set_key("proxy.password");
    readBack.set_value("");
    EXPECT_EQ(call(installation, "Configuration", "setString", toHex(encode(password))).out,
              "id=1\nresult=" + toHex(encode(readBack)) + "\n");
    // The service is stopped before its log is read, so the search also covers what it writes
    // while shutting down.
    stopService(service);
    const std::string log = installation.log();
    EXPECT_NE(log.find("ConfigurationManager successfully set: proxy.password to <redacted>"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

// Sends text with line breaks and a terminal escape through each place a client can fill: keys,
// values, service and operation names, list entries and the client's own identity. The log has to
// show it escaped, while the answers to the client keep it as it was sent.
TEST(ServiceApiEndToEnd, TextFromClientsCannotForgeLogLines)
{
    Installation installation;
    installation.configure("all:0", FixtureMembers);
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);

    // Starts with a line break and goes on like a log line, so that written out raw it would look
    // like an entry of the service itself.
    const std::string forged = "\nERROR [      main] X-forged";
    MsgArgsOptionString key;
    key.set_key("proxy.host" + forged);
    key.set_value("v" + forged);
    // The error answer repeats the key unescaped, line break included. Escaping belongs to the log
    // and must not alter what clients get back.
    EXPECT_EQ(call(installation, "Configuration", "setString", toHex(encode(key))).out,
              "id=1\nerror=internal error, cant set valueproxy.host" + forged + "\n");
    EXPECT_EQ(call(installation, "Configuration", "getString", keyData("proxy.host" + forged)).out,
              "id=1\nerror=internal error: key does not exist\n");
    EXPECT_EQ(call(installation, "Fake" + forged, "op\x1b[2J").out, "id=1\nerror=request is not supported.\n");
    // Only the exit code is checked, because this call is made for its traces in the log: the
    // forged text arrives here as the client's identity and as a module name.
    const ChildResult named =
        installation.probe({"--identity", "probe" + forged, "call", "Diagnostic", "getModuleStatus",
                            "--data", toHex(encode([&] {
                                MsgArgsModuleList modules;
                                modules.add_modulename("Module" + forged);
                                return modules;
                            }()))});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    stopService(service);

    // Every line that holds the text holds it escaped, on a line of the service's own.
    const Poco::RegularExpression ownLine(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d .*)");
    const std::string log = installation.log();
    std::istringstream lines(log);
    std::string line;
    int escaped = 0;
    while (std::getline(lines, line)) {
        if (line.find("X-forged") == std::string::npos) {
            continue;
        }
        // A raw line break would leave a line that begins with ERROR and has no timestamp, and it
        // would fail here. The next check makes sure that the break was written as a backslash and
        // an n, and not just dropped.
        EXPECT_TRUE(ownLine.match(line)) << line;
        EXPECT_NE(line.find("\\nERROR [      main] X-forged"), std::string::npos) << line;
        ++escaped;
    }
    EXPECT_NE(log.find("Configuration.setString(0, proxy.host\\nERROR [      main] X-forged)"), std::string::npos);
    EXPECT_NE(log.find("Configuration.getString(0, proxy.host\\nERROR [      main] X-forged)"), std::string::npos);
    EXPECT_NE(log.find("Dispatching request(1) Fake\\nERROR [      main] X-forged.op\\x1b[2J from "), std::string::npos);
    EXPECT_NE(log.find("from probe\\nERROR [      main] X-forged"), std::string::npos);
    // Guards against the loop passing without having checked anything, which would happen if no
    // line held the text.
    EXPECT_GE(escaped, 4);
    // The loop above looks only at lines with the forged text; this covers the escape character in
    // the whole log.
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

TEST(ServiceApiEndToEnd, LogLevelsAndSubTypeFilters)
{
    Installation installation;
    installation.configure("", R"("protection": {"av": {"enable": {"user_value": true, "attrs": 3}}})");
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);

    // The level of each logger module on a service whose log level was not configured, sorted by
    // name with capitals first. The answer is compared as a whole, so a module added to or removed
    // from the service has to be added or removed here too, at its sorted place.
    const std::string modules =
        "ADM:6,HX_API:6,PBM:6,PDC:6,QRNTN:6,STS:6,VPN:6,action:6,auto_diag:6,checkpoint_manager:6,chld_wtch:6,"
        "client:6,config:6,db:6,decision_tree:6,fp_intr:6,fw_mngr:6,hash_lib:6,hx_gui:6,ma_adapter_helper:6,main:6,"
        "my_account:6,ntf:6,proc_audit:6,qivapi:6,qivapi_daemon:6,qivd_mngr:6,qivproxy:6,qivtech:6,qivupdate:6,"
        "sample:6,scan:6,scheduler:6,server:6,squid:6,storage:6,tech:6,tm:6,upd_mngr:6,upd_strg:6,upg_mngr:6,"
        "url_intr:6,url_tech:6,vd_tech:6,verdane:6,xev_engine:6";
    MsgArgsLogLevels levels;
    levels.set_logconfigurationstring(modules);
    EXPECT_EQ(call(installation, "Logger", "getModulesLogLevel").out, "id=1\nresult=" + toHex(encode(levels)) + "\n");

    std::unique_ptr<ChildProcess> listener =
        startListener(installation, {"--filter", "NtfLoggerModulesStateChanged", "--count", "1"});
    // Sets all modules to 4 and HX_API to 1 in one request, as the expected text built below
    // shows. Success is answered without a result.
    EXPECT_EQ(call(installation, "Logger", "setModulesLogLevel", "0a0e616c6c3a342c48585f4150493a31").out, "id=1\n");
    std::string changed = modules;
    // Each search resumes at the place just changed, which now reads :4 and no longer matches, so
    // the loop moves on and ends after the last module.
    for (std::string::size_type at = changed.find(":6"); at != std::string::npos; at = changed.find(":6", at)) {
        changed[at + 1] = '4';
    }
    // Has to follow the loop, since the text it looks for exists only once 6 has become 4:
    // HX_API:6 turns into HX_API:4 and then into HX_API:1. Both texts are 8 characters long, so
    // the rest of the list stays in place.
    changed.replace(changed.find("HX_API:4"), 8, "HX_API:1");
    levels.set_logconfigurationstring(changed);
    EXPECT_EQ(call(installation, "Logger", "getModulesLogLevel").out, "id=1\nresult=" + toHex(encode(levels)) + "\n");
    const ChildResult heard = listener->wait(10s);
    EXPECT_EQ(heard.exitCode, 0) << heard.err;
    EXPECT_EQ(heard.out, "ntf type=Tivor.ServiceAPI.NtfLoggerModulesStateChanged "
                         "data=1a0a0a0668785f67756910041a150a116d615f616461707465725f68656c7065721004\n");
    // The new levels are also written to the stored configuration, not just applied to the running
    // loggers.
    Poco::JSON::Object::Ptr stored = installation.configuration();
    EXPECT_EQ(stored->getObject("default")->getObject("logger")->getObject("level")->getValue<std::string>("user_value"),
              changed);

    // A sub-type filter lets only that event through.
    std::unique_ptr<ChildProcess> wanted =
        startListener(installation, {"--filter", "NtfEvent:PROTECTION_AV", "--count", "1"});
    // Both listeners have their filters set before the change is made, since startListener waits
    // for each. This one asks for another sub-type and gets a timeout, as it is expected to hear
    // nothing and would otherwise wait on.
    std::unique_ptr<ChildProcess> other =
        startListener(installation, {"--filter", "NtfEvent:UPDATE", "--count", "1", "--timeout", "3"});
    EXPECT_EQ(call(installation, "Configuration", "setBool", "121470726f74656374696f6e2e61762e656e61626c651800").out,
              "id=1\nresult=121470726f74656374696f6e2e61762e656e61626c651800\n");
    const ChildResult got = wanted->wait(10s);
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out.rfind("ntf type=Tivor.ServiceAPI.NtfEvent subtype=PROTECTION_AV data=", 0), 0u) << got.out;
    const ChildResult none = other->wait(10s);
    // A listener whose time runs out before it has heard enough exits with 3 and, having heard
    // nothing, prints nothing. The 10 seconds allowed by wait are longer than its own 3, so the
    // probe ends by itself.
    EXPECT_EQ(none.exitCode, 3) << none.err;
    EXPECT_EQ(none.out, "");
    stopService(service);
}

// Posts user events from one client and checks who hears them: the poster itself, a second client
// with a matching filter, both, or neither. A third client that sets no filter must never hear
// any. The installation is started without a configure call, so the routes have to work on the
// settings it brings along.
TEST(ServiceApiEndToEnd, UserEventsOnAFreshInstallation)
{
    Installation installation;
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);

    ApiTestClient::Options options;
    options.endpoint = installation.apiEndpoint();
    // Listeners are told the sender's identity, so this name comes back as the source in B's
    // output below.
    options.identity = "client-a";
    options.serverPublicKey = loadCertificateKeys(installation.path("etc/keys/server.key")).value().publicKey;
    options.clientKeys = loadCertificateKeys(installation.path("etc/keys/hx_cmd.key_secret")).value();
    ApiTestClient a(options);
    int id = 0;
    // The answer to a request of A's; notifications that come first are kept.
    std::vector<ServiceAPIServerMsg> heardByA;
    // Sends one request and reads until a response arrives. The response is not matched by its id;
    // it is taken as the answer because A has only one request open at a time. User events that
    // arrive in between are kept in heardByA, and other notifications are dropped.
    auto ask = [&](const std::string& service_, const std::string& operation, const std::string& data) {
        ServiceAPIClientMsg request;
        request.set_service(service_);
        request.set_operation(operation);
        request.set_id(++id);
        request.set_data(data);
        EXPECT_TRUE(a.send(encode(request)));
        for (;;) {
            // The five seconds apply to each message and not to the whole wait, so a steady flow
            // of notifications can prolong it.
            const std::optional<std::string> bytes = a.receive(5s);
            if (!bytes) {
                // Records the failure and hands back an empty response. That has neither error nor
                // result, so checks for their absence alone would still pass; this failure is what
                // makes the test fail.
                ADD_FAILURE() << "no answer to " << operation;
                return ServiceAPIResponse();
            }
            ServiceAPIServerMsg msg;
            EXPECT_TRUE(msg.ParseFromString(*bytes));
            if (msg.has_response()) {
                return msg.response();
            }
            if (msg.notification().type() == "Tivor.ServiceAPI.NtfUserEvent") {
                heardByA.push_back(msg);
            }
        }
    };

    // The installation copy lets clients read what the screens show.
    MsgArgsOptionKey language;
    language.set_key("product.language");
    MsgArgsOptionString eng;
    eng.set_key("product.language");
    eng.set_value("eng");
    EXPECT_EQ(ask("Configuration", "getString", encode(language)).result(), encode(eng));

    MsgFilterList all;
    all.set_action(MsgFilterList::FILTER_ACTION_SET);
    all.add_filters()->set_type("ALL");
    // A's filter has to be in place before the first event is posted. It stays set for all cases,
    // while B and C are started anew for each.
    EXPECT_FALSE(ask("Notification", "setNtfFilter", encode(all)).has_error());

    // One posted event as hex, with the clients that should hear it. An event can be addressed
    // back to its own sender, as the second and third cases show.
    struct Case {
        std::string data;
        bool toA, toB;
    };
    const Case cases[] = {
        {"0a13080510001800220b0a055449544c4512026869", false, true},
        {"0a1908051000180222110a06524553554c5412074f5054494f4e31", true, false},
        {"0a13080510001800220b0a055449544c45120268691200", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // A fresh listener is needed for each case, because with a count of 1 it ends after the
        // first event it hears.
        std::unique_ptr<ChildProcess> b = startListener(
            installation, {"--identity", "client-b", "--filter", "NtfUserEvent", "--count", "1", "--timeout", "3"});
        // Client C listens without a filter and is expected to time out in each case: without one,
        // a client gets no user events at all.
        auto cProbe = std::make_unique<ChildProcess>(
            installation.probeCommand({"--identity", "client-c", "listen", "--count", "1", "--timeout", "3"}),
            installation.environment());
        // Has to happen before the post, since A's own copy of the event may arrive ahead of the
        // answer and is then stored by ask.
        heardByA.clear();
        const ServiceAPIResponse answer = ask("Notification", "postUserEvent", fromHex(c.data));
        EXPECT_FALSE(answer.has_error());
        EXPECT_FALSE(answer.has_result());
        MsgArgsNtfUserEvent posted;
        ASSERT_TRUE(posted.ParseFromString(fromHex(c.data)));
        // Listeners receive only the event inside the posted message, without the part that says
        // whom it is for, so just that part is encoded for the comparison.
        const std::string eventHex = toHex(encode(posted.event()));

        const ChildResult byB = b->wait(10s);
        if (c.toB) {
            EXPECT_EQ(byB.out, "ntf type=Tivor.ServiceAPI.NtfUserEvent source=client-a data=" + eventHex + "\n");
        } else {
            EXPECT_EQ(byB.exitCode, 3);
            EXPECT_EQ(byB.out, "");
        }
        const ChildResult byC = cProbe->wait(10s);
        EXPECT_EQ(byC.exitCode, 3);
        EXPECT_EQ(byC.out, "");
        // The service's own notifications reach A too; only user events count here.
        const auto until = std::chrono::steady_clock::now() + (c.toA ? 3s : 300ms);
        // When A should hear the event, the loop ends as soon as it has it and gives up after 3
        // seconds. When A should not, the only proof is silence, so it listens for 300 ms. If ask
        // has already stored the event, the loop does not run.
        while (heardByA.empty() && std::chrono::steady_clock::now() < until) {
            if (const std::optional<std::string> bytes = a.receive(100ms)) {
                ServiceAPIServerMsg msg;
                EXPECT_TRUE(msg.ParseFromString(*bytes));
                if (msg.notification().type() == "Tivor.ServiceAPI.NtfUserEvent") {
                    heardByA.push_back(msg);
                }
            }
        }
        // Fatal, because the checks below read the first element. It also fails when A has heard
        // an event that was not meant for it.
        ASSERT_EQ(heardByA.size(), c.toA ? 1u : 0u);
        if (c.toA) {
            EXPECT_EQ(heardByA[0].notification().type(), "Tivor.ServiceAPI.NtfUserEvent");
            EXPECT_EQ(toHex(heardByA[0].notification().data()), eventHex);
        }
    }
    stopService(service);
}

// The service answers the restart request first and then ends its own process with exit code 0.
// Nothing in this test starts it again, so a restart shows here as an orderly end.
TEST(ServiceApiEndToEnd, RestartEndsTheServiceInOrder)
{
    Installation installation;
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    EXPECT_EQ(call(installation, "Diagnostic", "restartService").out, "id=1\n");
    const ChildResult ended = service->wait(15s);
    EXPECT_TRUE(ended.exited) << ended.signal;
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    const std::string log = installation.log();
    const auto stopped = log.find("All modules have stopped");
    ASSERT_NE(stopped, std::string::npos) << log;
    // Looks only at the log from that message onwards: a module that is still stopping after it
    // would mean the message came too early.
    EXPECT_EQ(log.find("Stopping", stopped), std::string::npos);
}

// The user value of a default-profile key in the deciphered configuration, as text.
std::string userValue(const Installation& installation, const std::string& key)
{
    Poco::JSON::Object::Ptr node = installation.configuration()->getObject("default");
    std::istringstream parts(key);
    for (std::string part; node && std::getline(parts, part, '.');) {
        node = node->getObject(part);
    }
    return node && node->has("user_value") ? node->get("user_value").toString() : "<absent>";
}

// Every endpoint beyond the machine goes to a closed loopback port, so that routes that would
// reach out fail at once and nothing leaves the machine.
void closeOutsideEndpoints(Installation& installation, const std::string& loggerLevel = "")
{
    // The tests call this before they start the service, so it never runs with the outside
    // addresses.
    installation.configure(loggerLevel, R"(
  "upgrade": {"engine": {"url": {"user_value": "http://127.0.0.1:1/"}}},
  "product": {"zazodizoz": {"url": {"user_value": "http://127.0.0.1:1/"}}},
  "sts": {"login_url": {"user_value": "http://127.0.0.1:1/"}, "token_url": {"user_value": "http://127.0.0.1:1/"}})");
}

// Schedules as hex, as they travel over the service API: what a new installation answers, a
// request that sets only Monday, and the full answer expected after that request.
const char* const FreshSchedule = "080012020800120208011202080212020803120208041202080512020806";
const char* const MondayOnly = "0801120a08011206089c0410fc07";
const char* const MondaySchedule = "080112020800120a08011206089c0410fc071202080212020803120208041202080512020806";

// A schedule request replaces the windows of the weekdays it names and leaves the others alone.
// The first half checks this in the answers, in the stored configuration and after a restart; the
// second half runs a chain of requests on the same installation.
TEST(ServiceApiEndToEnd, URLScheduleIsReplacedPerWeekdayAndSurvivesARestart)
{
    Installation installation;
    closeOutsideEndpoints(installation);
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    EXPECT_EQ(call(installation, "URLScheduler", "getSchedule").out, std::string("id=1\nresult=") + FreshSchedule + "\n");
    EXPECT_EQ(call(installation, "URLScheduler", "configureSchedule", MondayOnly).out, "id=1\n");
    EXPECT_EQ(call(installation, "URLScheduler", "getSchedule").out, std::string("id=1\nresult=") + MondaySchedule + "\n");
    EXPECT_EQ(userValue(installation, "engine.url.schedule.enable"), "true");
    EXPECT_EQ(userValue(installation, "engine.url.schedule.monday.range"), "[540,1020]");
    for (const char* day : {"sunday", "tuesday", "wednesday", "thursday", "friday", "saturday"}) {
        // The days that were not named are stored with an empty range. They are present, or
        // userValue would return <absent>.
        EXPECT_EQ(userValue(installation, std::string("engine.url.schedule.") + day + ".range"), "") << day;
    }
    stopService(service);

    // A new process on the same data folder can know Monday's windows only from what the first one
    // stored.
    service = installation.startWithApi();
    ASSERT_TRUE(service);
    EXPECT_EQ(call(installation, "URLScheduler", "getSchedule").out, std::string("id=1\nresult=") + MondaySchedule + "\n");

    // Wednesday gets two windows that are out of order, and the first, 900 to 800, ends before it
    // starts. The service is expected to return both as they are, without sorting, swapping or
    // refusing them.
    MsgArgsSchedule unsorted;
    unsorted.set_enable(false);
    MsgArgsSchedule_BaseSchedule* wednesday = unsorted.add_schedule();
    wednesday->set_dayofweek(MsgArgsSchedule_eDayOfWeek_eDayOfWeek_Wednesday);
    for (const auto& [start, end] : {std::pair<int64_t, int64_t>{900, 800}, {60, 120}}) {
        MsgArgsSchedule_TimeRange* range = wednesday->add_range();
        range->set_start(start);
        range->set_end(end);
    }
    struct Step {
        const char* what;
        std::string request;
        std::string answer;
        std::string schedule;  // what getSchedule answers afterwards
    };
    const std::string sameAsBefore;
    // The steps build on each other, each starting from the schedule the one before it left, so
    // their order matters. The first starts from the Monday schedule that survived the restart.
    // The last is refused, after which the Wednesday windows of the step before it must still be
    // there.
    const Step steps[] = {
        {"no entries keep every window", "0800", "id=1\n",
         "080012020800120a08011206089c0410fc071202080212020803120208041202080512020806"},
        {"an entry without windows empties its day", "080112020801", "id=1\n",
         "080112020800120208011202080212020803120208041202080512020806"},
        {"the later of two entries wins", "0801120808011204083c1078120a0801120608d804109405", "id=1\n",
         "080112020800120a0801120608d80410940512020802120208031202080412020805120208" "06"},
        {"windows come back as sent", toHex(encode(unsorted)), "id=1\n",
         "080012020800120a0801120608d8041094051202080212100803120608840710a00612040"
         "83c1078120208041202080512020806"},
        {"a weekday outside the week is refused", "080112020807", "id=1\nerror=internal error, failed to get response msg.\n",
         sameAsBefore},
    };
    std::string expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(call(installation, "URLScheduler", "configureSchedule", step.request).out, step.answer);
        // A refused step brings no schedule of its own, so expected keeps the one from the last
        // accepted step and the comparison shows that nothing was changed.
        if (!step.schedule.empty()) {
            expected = step.schedule;
        }
        EXPECT_EQ(call(installation, "URLScheduler", "getSchedule").out, "id=1\nresult=" + expected + "\n");
    }
    stopService(service);
}

// Two groups of clients keep setting different weekdays at the same time. If the service read the
// whole schedule, changed one day and wrote it all back without holding others off, a write for
// Monday could undo one for Tuesday.
TEST(ServiceApiEndToEnd, ConcurrentScheduleChangesOfTwoWeekdaysAreBothKept)
{
    Installation installation;
    closeOutsideEndpoints(installation);
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    // Monday 540-1020 and Tuesday 600-660, each from its own stream of probes.
    const std::string monday = MondayOnly;
    const std::string tuesday = "0801120a0802120608d804109405";
    // Fifty probes per weekday, ten of each in flight at a time.
    auto send = [&](const std::string& data) {
        // Each call waits for its probe to end, so a thread has one request open at a time and the
        // twenty threads together have at most twenty.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(call(installation, "URLScheduler", "configureSchedule", data).out, "id=1\n");
        }
    };
    std::vector<std::thread> senders;
    for (int i = 0; i < 10; ++i) {
        senders.emplace_back(send, monday);
        senders.emplace_back(send, tuesday);
    }
    // The final schedule may be read only when all requests are done. The threads also use
    // installation by reference and must have ended before it goes away.
    for (std::thread& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(call(installation, "URLScheduler", "getSchedule").out,
              "id=1\nresult=080112020800120a08011206089c0410fc07120a0802120608d8041094051202080312020804120208051202"
              "0806\n");
    stopService(service);
}

struct TableRow {
    std::string service;
    std::string operation;
    bool withArguments;
};

// The route table in its order, and which rows take no arguments.
std::vector<TableRow> routeTable()
{
    std::istringstream lines(readFile(sourceDir() + "/service/service_api/testing/fixtures/route_keys.txt"));
    std::vector<TableRow> rows;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            continue;
        }
        const std::size_t tab = line.find('\t');
        const std::string key = line.substr(0, tab);
        const std::size_t dot = key.find('.');
        rows.push_back({key.substr(0, dot), key.substr(dot + 1), tab == std::string::npos || line.substr(tab + 1) != "none"});
    }
    return rows;
}

// Compares the routes a real service logs at start-up with the table, then calls the routes
// through the API to see that each has a handler behind it. Outside addresses are closed off
// first, since many of the calls really run.
TEST(ServiceApiEndToEnd, EveryRouteOfTheTableHasItsHandler)
{
    const std::vector<TableRow> table = routeTable();
    ASSERT_EQ(table.size(), 75u);
    Installation installation;
    // The log level has to be low enough for the lines about added routes to be written, as the
    // list of routes is taken from them.
    closeOutsideEndpoints(installation, "all:2");
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);

    std::vector<std::string> added;
    const Poco::RegularExpression route("Adding request route: ([A-Za-z]+\\.[A-Za-z]+)");
    const std::string log = installation.log();
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> match;
        // On a match, split returns two strings, the whole match and the captured key, so match[1]
        // is the key. Other log lines do not give 2 and are passed over.
        if (route.split(line, match) == 2) {
            added.push_back(match[1]);
        }
    }
    std::vector<std::string> keys;
    for (const TableRow& row : table) {
        keys.push_back(row.service + "." + row.operation);
    }
    // Both lists are compared element by element, so a missing, extra, repeated or misplaced route
    // fails.
    EXPECT_EQ(added, keys);

    // These act on the machine itself; the in-process route test holds their rows.
    const std::vector<std::string> untouched = {"Diagnostic.forceShutdown", "Diagnostic.loadKernelModule",
                                                "Diagnostic.restartService"};
    for (const TableRow& row : table) {
        const std::string key = row.service + "." + row.operation;
        SCOPED_TRACE(key);
        if (row.withArguments) {
            // The byte ff cannot be parsed as arguments, so the operation itself does not run. The
            // handler then gives no response, which the client sees as this error; an unknown
            // route would get a different text.
            EXPECT_EQ(call(installation, row.service, row.operation, "ff").out,
                      "id=1\nerror=internal error, failed to get response msg.\n");
        } else if (std::find(untouched.begin(), untouched.end(), key) == untouched.end()) {
            // These operations do run, and what they answer depends on the machine. The checks
            // therefore ask only that an answer came and that the route was known; an error from
            // the operation itself is accepted.
            const std::string out = call(installation, row.service, row.operation).out;
            EXPECT_EQ(out.rfind("id=1\n", 0), 0u) << out;
            EXPECT_EQ(out.find("error=request is not supported."), std::string::npos) << out;
        }
    }
    EXPECT_EQ(call(installation, "configuration", "getBool", keyData("product.name")).out,
              "id=1\nerror=request is not supported.\n");
    EXPECT_EQ(call(installation, "VPN", "GetState").out, "id=1\nerror=request is not supported.\n");

    // Restarting comes last because it ends the service that all the calls above need. The exit
    // code 0 also shows that the service was still working after them and could shut down in
    // order.
    EXPECT_EQ(call(installation, "Diagnostic", "restartService").out, "id=1\n");
    const ChildResult ended = service->wait(15s);
    EXPECT_TRUE(ended.exited) << ended.signal;
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
}

} // namespace
