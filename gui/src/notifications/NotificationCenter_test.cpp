// The notification centre over a real client and hx_fake_service: each notification's
// signals, the alerts it queues and the answers that go back.
// Before any Qt header: the test support names a parameter "signals".
#include <hx/test/TestSupport.h>

#include "NotificationCenter.h"
#include "NotificationSubscriptions.h"
#include "ThreatNames.h"

#include "EventWait.h"
#include "FakeService.h"
#include "ScriptAnswers.h"
#include "UserEvents.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;
using namespace std::chrono_literals;

// Every signal of the centre as one line of text, in the order raised.
class SignalLog {
public:
    // The lambdas hold this log's address and are connected without a context object, so they stay
    // active until the centre is destroyed. The log must not move or die before then.
    // notificationArrived and alertResultHandled aren't connected, so no expected list names them.
    explicit SignalLog(NotificationCenter& c)
    {
        // Each lambda below takes its own copy of add, since this local is gone when the
        // constructor returns.
        auto add = [this](const QString& line) { lines.append(line); };
        QObject::connect(&c, &NotificationCenter::urlNotify, [add](QString v) { add("urlNotify " + v); });
        QObject::connect(&c, &NotificationCenter::fileNotify, [add](QString v) { add("fileNotify " + v); });
        // QString::arg turns a bool into a number, so false is logged as "avProtectionNotify 0".
        QObject::connect(&c, &NotificationCenter::avProtectionNotify,
                         [add](bool v) { add(QString("avProtectionNotify %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::urlProtectionNotify,
                         [add](bool v) { add(QString("urlProtectionNotify %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::urlFilteringNotify,
                         [add](bool v) { add(QString("urlFilteringNotify %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::scanProgressNotify, [add](int a, int b, int d, int e) {
            add(QString("scanProgressNotify %1 %2 %3 %4").arg(a).arg(b).arg(d).arg(e));
        });
        QObject::connect(&c, &NotificationCenter::scanStateChanged,
                         [add](int a, int b) { add(QString("scanStateChanged %1 %2").arg(a).arg(b)); });
        QObject::connect(&c, &NotificationCenter::updateSearchingNotify, [add] { add("updateSearchingNotify"); });
        QObject::connect(&c, &NotificationCenter::updateDetectingNotify, [add] { add("updateDetectingNotify"); });
        QObject::connect(&c, &NotificationCenter::updateApplyingNotify, [add] { add("updateApplyingNotify"); });
        QObject::connect(&c, &NotificationCenter::updatedNotify,
                         [add](bool v) { add(QString("updatedNotify %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::updateFailedNotify,
                         [add](int v) { add(QString("updateFailedNotify %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::updateAvailableNotify, [add] { add("updateAvailableNotify"); });
        QObject::connect(&c, &NotificationCenter::quarantineNotify, [add] { add("quarantineNotify"); });
        QObject::connect(&c, &NotificationCenter::shutdownReadyNotify, [add] { add("shutdownReadyNotify"); });
        QObject::connect(&c, &NotificationCenter::connectionStatusNotify,
                         [add](int v) { add(QString("connectionStatusNotify %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::kernelModuleStatusNotify, [add] { add("kernelModuleStatusNotify"); });
        QObject::connect(&c, &NotificationCenter::qivapiModuleStatusNotify,
                         [add](bool v) { add(QString("qivapiModuleStatusNotify %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::uIChangeNotify, [add](QString v) { add("uIChangeNotify " + v); });
        QObject::connect(&c, &NotificationCenter::languageChangedNotify, [add] { add("languageChangedNotify"); });
        QObject::connect(&c, &NotificationCenter::loggerStateChanged,
                         [add](int v) { add(QString("loggerStateChanged %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::productTypeChanged, [add] { add("productTypeChanged"); });
        QObject::connect(&c, &NotificationCenter::eventNotify, [add](QString a, QString b, QString d) {
            add("eventNotify " + a + "|" + b + "|" + d);
        });
        QObject::connect(&c, &NotificationCenter::alertInfoEnqueued, [add] { add("alertInfoEnqueued"); });
        QObject::connect(&c, &NotificationCenter::changeIcon, [add] { add("changeIcon"); });
        // The enum value is logged as its integer, which is why expected lines read like "vpnError
        // 3" and change if the enumerators are renumbered.
        QObject::connect(&c, &NotificationCenter::vpnStateChanged,
                         [add](VPNManager::VPNState v) { add(QString("vpnStateChanged %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::vpnError,
                         [add](VPNManager::VPNError v) { add(QString("vpnError %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::updatedVPNTraffic,
                         [add](qint64 a, qint64 b) { add(QString("updatedVPNTraffic %1 %2").arg(a).arg(b)); });
        QObject::connect(&c, &NotificationCenter::updatedVPNCountries,
                         [add](QStringList& v) { add("updatedVPNCountries " + v.join(",")); });
        QObject::connect(&c, &NotificationCenter::stsLoginCompleted,
                         [add](bool v) { add(QString("stsLoginCompleted %1").arg(v)); });
        QObject::connect(&c, &NotificationCenter::restartRequired, [add] { add("restartRequired"); });
    }

    QStringList lines;
};

// Both the id and the sample id are 42, and the ask-user test relies on that number in the bytes
// sent back. Properties are added in the order given, without merging equal keys.
NtfEvent event(const std::string& name, std::initializer_list<std::pair<int, std::string>> properties)
{
    NtfEvent ntf;
    ntf.set_id(42);
    ntf.set_date(0);
    ntf.set_name(name);
    ntf.set_sampleid(42);
    for (const auto& [key, value] : properties) {
        auto* property = ntf.add_properties();
        property->set_key(key);
        property->set_value(value);
    }
    return ntf;
}

// An empty name gives an answer with no items at all, which is how a test plays a detection that
// has no name. The detection id 7 matches the value that the threat events below carry under
// 0x5E000011.
MalwareInfo malwareName(const std::string& name)
{
    MalwareInfo info;
    if (!name.empty()) {
        auto* item = info.add_items();
        item->set_detectionid(7);
        item->set_malwarename(name);
    }
    return info;
}

class NotificationCenterTest : public ::testing::Test {
protected:
    // The order matters: the client needs a running service, the centre needs the client, and the
    // log is connected before the observers are added so that no early signal is missed. Routes
    // are the prepared answers the fake service gives to calls.
    void start(const std::string& routes = {})
    {
        service = std::make_unique<FakeService>(routes);
        client = service->connectClient();
        center = std::make_unique<NotificationCenter>(client.get());
        log = std::make_unique<SignalLog>(*center);
        addNotificationObservers(*client, *center);
    }

    void TearDown() override
    {
        // A test that never got a client has no observers to remove. Otherwise they go first,
        // while both objects exist, so the worker thread can't call into a destroyed centre; the
        // centre then goes before the client it points to.
        if (client) {
            removeNotificationObservers(*client, *center);
        }
        center.reset();
        client.reset();
        service.reset();
    }

    // Posts the notification, then a marker, and gives what the first one raised: once the
    // marker is through, anything the first would raise has been seen.
    QStringList raisedBy(const google::protobuf::MessageLite& ntf)
    {
        // Drops what earlier notifications raised, so the returned lines belong to this one alone.
        log->lines.clear();
        service->post(ntf);
        NtfShutdownProcess marker;
        marker.set_info("SHUTDOWN_EXPECTED");
        service->post(marker);
        // EXPECT is used because gtest's ASSERT macros can't return from a function with a result.
        // If the marker doesn't come in time, the failure is recorded and the lines seen so far
        // are still returned.
        EXPECT_TRUE(waitUntil([this] { return log->lines.contains("shutdownReadyNotify"); }));
        QStringList lines = log->lines;
        // Takes out the marker's own line. A notification that raises shutdownReadyNotify itself
        // can't be checked with this helper: it would end the wait early and its line would be
        // removed too.
        lines.removeAll("shutdownReadyNotify");
        return lines;
    }

    // Gives the non-empty labels first and then the buttons, so the buttons stand at the end of
    // the list whatever their place in the window. Without a window the list is empty.
    QStringList windowTexts() const
    {
        QStringList texts;
        if (center->shownWindow() != nullptr) {
            for (const QLabel* label : center->shownWindow()->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    texts.append(label->text());
                }
            }
            for (const QPushButton* button : center->shownWindow()->findChildren<QPushButton*>()) {
                texts.append(button->text());
            }
        }
        return texts;
    }

    // The pop-ups need the event loop while the answer is on its way.
    bool waitForRecord(const std::string& route, RecordedRequest& found)
    {
        // The zero timeout makes each look at the service return at once and leaves the waiting to
        // waitUntil. Blocking inside the service call would hold up the thread the pop-ups run on.
        return waitUntil([&] { return service->waitForRecord(route, found, {}, std::chrono::milliseconds(0)); });
    }

    // The index counts buttons in the order windowTexts lists them. A window must be up, as the
    // pointer is used unchecked. A failed ASSERT leaves only this helper, so the calling test goes
    // on.
    void press(int index)
    {
        const auto buttons = center->shownWindow()->findChildren<QPushButton*>();
        ASSERT_LT(index, buttons.size());
        // click() runs the connected slots before it returns, so the answer may already have been
        // handled and the window retired by then.
        buttons[index]->click();
    }

    std::unique_ptr<FakeService> service;
    std::unique_ptr<ServiceAPIClient> client;
    std::unique_ptr<NotificationCenter> center;
    std::unique_ptr<SignalLog> log;
};

TEST_F(NotificationCenterTest, EachNotificationRaisesItsSignals)
{
    // Two answers for the name lookup, the first without a name and the second with "EICAR". The
    // archive row expects the first and the named-file row after it the second, so keep those rows
    // in this order.
    start(route("Qivapi.getMalwareName", resultAnswer(malwareName("")) + "," + resultAnswer(malwareName("EICAR"))));
    NtfProductConfigurationChangedEvent brandAndLanguage;
    brandAndLanguage.add_configurationname("product.brand.id");
    brandAndLanguage.add_configurationname("product.language");
    NtfLoggerModulesStateChanged otherLoggers;
    auto* logger = otherLoggers.add_loggers();
    logger->set_loggermodule("ma_adapter_helper");
    logger->set_loggerlevel(1);
    // The result is set to true on purpose: a missing engine is still expected as a failure, with
    // updateFailedNotify 0 ahead of updatedNotify 0.
    NtfUpdate noEngine;
    noEngine.set_updatetype(UPDATE_EVENT_NO_ENGINE);
    noEngine.set_result(true);
    NtfUpdate refused;
    refused.set_updatetype(UPDATE_EVENT_FINISHED);
    refused.set_result(false);
    refused.set_failure(UPDATE_FAILURE_REFUSED);
    // Leaves the failure field unset, and the reason is then expected as 0, where the refused
    // update above gives 2.
    NtfUpdate failedWithoutReason;
    failedWithoutReason.set_updatetype(UPDATE_EVENT_FINISHED);
    failedWithoutReason.set_result(false);
    // The result is left unset here, and the row expects "updatedNotify 1": an update that
    // finishes without a stated result counts as a success.
    NtfUpdate succeeded;
    succeeded.set_updatetype(UPDATE_EVENT_FINISHED);
    // An exceeded event is expected as a VPN error alone. With 10 bytes used and a limit of 0, no
    // updatedVPNTraffic line may appear.
    NtfVPNTrafficStatsUpdated exceeded;
    exceeded.set_eventtype(NtfVPNTrafficStatsUpdated::TRAFFIC_LIMIT_EXCEED);
    exceeded.set_trafficbytes(10);
    exceeded.set_limitbytes(0);
    NtfSTSRequestComplete sts;
    sts.set_returncode(12);
    NtfAskUser askUrl;
    *askUrl.mutable_event() = event("ASK", {{0x5E000000, "url"}});

    // Rows point to the messages through their common base, so one table can hold different types.
    // The messages must be named variables that live until the loop ends, not temporaries.
    struct Row {
        const char* name;
        const google::protobuf::MessageLite* ntf;
        QStringList raised;
    };
    // Among the URL and detection events here, those with 0x5E000008 set to "true" are expected to
    // raise eventNotify as well; the others raise only urlNotify or fileNotify.
    const NtfEvent urlWithPopup = event("URL", {{0x5E000000, "url"}, {0x5E000004, "http://a/"},
                                                {0x5E000008, "true"}, {0x5E00000E, "PUI"}});
    const NtfEvent urlWithoutPopup = event("URL", {{0x5E000000, "url"}, {0x5E000004, "http://b/"}});
    const NtfEvent suspicious = event("DETECTION", {{0x5E000000, "file"}, {0x5E000005, "/tmp/s"},
                                                    {0x5E000012, "20"}, {0x5E000008, "true"}});
    // This event carries a path, yet no fileNotify is expected for an archive. With no name found,
    // the subtitle is empty and the logged line ends in a bare "|".
    const NtfEvent unnamedArchive = event("DETECTION", {{0x5E000000, "archive"}, {0x5E000005, "/tmp/a.zip"},
                                                        {0x5E000011, "7"}, {0x5E000008, "true"}});
    const NtfEvent namedFile = event("DETECTION", {{0x5E000000, "file"}, {0x5E000005, "/tmp/e"}, {0x5E000011, "7"}});
    const NtfEvent avOff = event("PROTECTION_AV", {{0x1E000000, "false"}});
    const std::vector<Row> rows = {
        {"url with pop-up", &urlWithPopup,
         {"urlNotify http://a/", "eventNotify Page blocked|URL filtered by administrator|http://a/"}},
        {"url without pop-up", &urlWithoutPopup, {"urlNotify http://b/"}},
        {"suspicious file", &suspicious,
         {"fileNotify /tmp/s", "eventNotify Suspicious detected|Operation blocked|Suspicious found in /tmp/s"}},
        {"archive without a name", &unnamedArchive, {"eventNotify Malware detected|Operation blocked|"}},
        {"named file", &namedFile, {"fileNotify /tmp/e"}},
        {"protection off", &avOff,
         {"avProtectionNotify 0", "changeIcon", "eventNotify Permanent protection|Permanent protection disabled!|"}},
        {"brand and language", &brandAndLanguage, {"restartRequired", "languageChangedNotify"}},
        {"other loggers", &otherLoggers, {}},
        {"update without engine", &noEngine, {"updateFailedNotify 0", "updatedNotify 0"}},
        {"refused update", &refused, {"updateFailedNotify 2", "updatedNotify 0"}},
        {"failed update without a reason", &failedWithoutReason, {"updateFailedNotify 0", "updatedNotify 0"}},
        {"update", &succeeded, {"updatedNotify 1"}},
        {"traffic exceeded without limit", &exceeded, {"vpnError 3"}},
        {"token login code 12", &sts, {}},
        {"ask-user for a url", &askUrl, {}},
    };
    // Whole lists are compared, so an extra, missing or reordered signal fails the row. EXPECT
    // lets the other rows run, and the row's name tells which one failed.
    for (const Row& row : rows) {
        EXPECT_EQ(raisedBy(*row.ntf), row.raised) << row.name;
    }
}

TEST_F(NotificationCenterTest, AnAskUserAlertSendsTheChosenAnswerForItsSample)
{
    start(route("ActionDecisionManager.askUserResponse", emptyAnswer()));
    NtfAskUser ask;
    *ask.mutable_event() =
        event("ASK", {{0x5E000000, "file"}, {0x5E000013, "110"}, {0x5E000005, "/home/u/worm.bin"}});
    // Sent through the service, so the alert also takes the way across threads and the window has
    // to be waited for.
    service->post(ask);
    ASSERT_TRUE(waitUntil([this] { return center->shownWindow() != nullptr; }));
    // The title comes from the code "110", which threatCategoryName turns into "Worm". Button 1,
    // pressed next, is therefore "Exclude".
    EXPECT_EQ(windowTexts(), (QStringList{"Worm detected", "Location:", "/home/u/worm.bin", "Neutralize", "Exclude"}));
    press(1);
    RecordedRequest answer;
    ASSERT_TRUE(waitForRecord("ActionDecisionManager.askUserResponse", answer));
    // In protobuf's wire format, 08 2a is field 1 with the value 42, the sample id set by event(),
    // and 12 07 opens field 2 with 7 bytes, the length of "EXCLUDE".
    EXPECT_EQ(answer.dataHex, "082a1207" + hx::test::toHex("EXCLUDE"));
    EXPECT_TRUE(waitUntil([this] { return center->shownWindow() == nullptr; }));
}

TEST_F(NotificationCenterTest, AQuestionDropsTheInformationOnShowAndItsReplyGoesToTheAsker)
{
    start(route("Notification.postUserEvent", emptyAnswer()));
    NtfUserEvent info = userEvent(5, NtfUserEvent::CLIENT_EVENT_TYPE_INFO, {{"TITLE", "Info"}, {"MESSAGE", "m"}});
    // Called directly on the test's own thread, so the window can be checked at once without
    // waiting.
    center->processNotification(info, "Q");
    ASSERT_NE(center->shownWindow(), nullptr);
    EXPECT_TRUE(windowTexts().contains("Info"));

    // The default is option1 while the test presses the second button, so the expected OPTION2
    // can't come from the default.
    NtfUserEvent question = userEvent(9, NtfUserEvent::CLIENT_EVENT_TYPE_ASK,
                                      {{"TITLE", "<b>Question</b>"},
                                       {"MESSAGE", "m"},
                                       {"OPTION1", "Allow"},
                                       {"OPTION2", "Allow always"},
                                       {"DEFAULT", "option1"},
                                       {"TIMEOUT", "0"}});
    // The source and id differ from those of the information, "P" and 9 against "Q" and 5, so the
    // checks below can tell which of the two was answered.
    center->processNotification(question, "P");
    ASSERT_NE(center->shownWindow(), nullptr);
    // Another client's title is shown as it is, not as markup.
    EXPECT_TRUE(windowTexts().contains("<b>Question</b>"));
    // Buttons count from 0 and options from 1: button 1 is "Allow always", and the reply carries
    // its key OPTION2, not its label.
    press(1);

    RecordedRequest reply;
    ASSERT_TRUE(waitForRecord("Notification.postUserEvent", reply));
    MsgArgsNtfUserEvent sent;
    ASSERT_TRUE(sent.ParseFromString(hx::test::fromHex(reply.dataHex)));
    EXPECT_EQ(sent.destination(), "P");
    EXPECT_EQ(sent.event().id(), 9);
    EXPECT_EQ(sent.event().type(), NtfUserEvent::CLIENT_EVENT_TYPE_REPLY);
    // An ASSERT, because reading property 0 of an empty list would be out of range.
    ASSERT_EQ(sent.event().properties_size(), 1);
    EXPECT_EQ(sent.event().properties(0).key(), "RESULT");
    EXPECT_EQ(sent.event().properties(0).value(), "OPTION2");
    // The dropped information never comes back.
    EXPECT_TRUE(waitUntil([this] { return center->shownWindow() == nullptr; }));
    // Lets pending events run, so that anything still queued to show another alert would do it
    // before the last check.
    QCoreApplication::processEvents();
    EXPECT_EQ(center->shownWindow(), nullptr);
}

TEST_F(NotificationCenterTest, ARebootNoticeShowsTheProcessNameAsText)
{
    start(route("Qivapi.getMalwareName", resultAnswer(malwareName("Trojan.X"))));
    // The shown name is the part after the last slash of 0x1E000012, here "<b>evil", not the
    // "evil" of 0x5E000005. The tag is left open because a closing one would bring in another
    // slash.
    service->post(event("DETECTION", {{0x5E000000, "process"},
                                      {0x5E000005, "/opt/evil"},
                                      {0x5E000011, "7"},
                                      {0x5E00001A, "true"},
                                      {0x1E000012, "/opt/<b>evil"}}));
    ASSERT_TRUE(waitUntil([this] { return center->shownWindow() != nullptr; }));
    const QStringList texts = windowTexts();
    // Stops here if the window has fewer texts, since entries 0 and 2 are read next.
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], "Trojan.X detected");
    // Renders the label's text as HTML and reads back what a user would see. An escaped "<b>"
    // comes back as those characters; an unescaped one would vanish as markup and leave "The
    // process evil".
    QTextDocument shown;
    shown.setHtml(texts[2]);
    EXPECT_EQ(shown.toPlainText(),
              "The process <b>evil has been compromised. A reboot is needed to remove this threat.");
    press(0);
    EXPECT_TRUE(waitUntil([this] { return center->shownWindow() == nullptr; }));
}

// Covers both ways through the lookup: 110 and 201 have names, while 5 has none and falls back to
// a text containing the number itself, so an unlisted code still gives a readable title.
TEST(ThreatNamesTest, KnownCodesHaveTheirNamesAndOthersTheirNumber)
{
    EXPECT_EQ(threatCategoryName(110), "Worm");
    EXPECT_EQ(threatCategoryName(201), "Potentially unwanted program");
    EXPECT_EQ(threatCategoryName(5), "Threat type 5");
}

} // namespace
