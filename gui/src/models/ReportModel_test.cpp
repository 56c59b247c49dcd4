// The report tables' rows from hx_fake_service's stored events: each kind's texts, the time
// filters on this side, the row cap, and the wording in another language.
#include <hx/test/TestSupport.h>

#include "ReportModel.h"

#include "backends/Configuration.h"
#include "backends/Reports.h"

#include "FakeService.h"
#include "ScopedEnv.h"
#include "ScriptAnswers.h"
#include "StoredEvents.h"

#include <service_api/service_api.pb.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTranslator>

#include <gtest/gtest.h>

#include <ctime>
#include <map>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

// The application's malware-type names, as its translation table gives them.
QString typeName(const QString& code)
{
    // The table keeps the English words and translates them on each call, so a translator
    // installed later still takes effect.
    static const std::map<QString, const char*> names {{"20", "Suspicious"}, {"100", "Malware"}};
    const auto found = names.find(code);
    // A code missing from the table gives an empty string, as the model's TypeNames contract asks;
    // "20" gives "Suspicious" in whatever language is installed.
    return found == names.end() ? QString() : QCoreApplication::translate("QObject", found->second);
}

// Each test calls serve() with its own events, then drives the model by hand: retrieveData()
// fetches and keeps the events, and updateData() turns them into rows.
class ReportModelTest : public ::testing::Test {
protected:
    ReportModelTest()
        : _tz("TZ", "UTC")
    {
        // The C library reads TZ only when told to, so this has to follow the ScopedEnv
        // initialiser. The expected date texts are in UTC.
        tzset();
    }
    ~ReportModelTest() override { tzset(); }

    // A model over a fake that answers the events given.
    void serve(const std::vector<NtfEvent>& events)
    {
        // The fake answers getEvents with the whole list whatever the request asks for, so filters
        // sent to the service show up only in the recorded request and not in the rows. Detection
        // id 7 is the one id given a malware name.
        service = std::make_unique<FakeService>(route("Reports.getEvents", eventsAnswer(events)) + ","
                + route("Qivapi.getMalwareName", malwareNamesAnswer({{7, "Test.Eicar"}})),
            "\"product.language\": {\"type\": \"string\", \"value\": \"eng\"}");
        client = service->connectClient();
        reports = std::make_unique<Reports>(
            client.get(), [] { return true; }, [] { return 0; });
        configuration = std::make_unique<Configuration>(client.get());
        // The three-argument constructor takes the back-ends and the type names directly, so no
        // application object is needed.
        model = std::make_unique<ReportModel>(reports.get(), configuration.get(), typeName);
        // The columns the report window shows; an index exists only within them.
        model->setInfo({"issue", "details", "result", "date"});
    }

    // Reads through column 0, because the role and not the column picks the text. A row outside
    // the table gives an empty string here.
    std::string at(int row, int role) const { return model->data(model->index(row, 0), role).toString().toStdString(); }

    // Declaration order matters: members are destroyed in reverse, so the model goes before the
    // reports and configuration it points to, and those go before the client and the service.
    std::unique_ptr<FakeService> service;
    std::unique_ptr<ServiceAPIClient> client;
    std::unique_ptr<Reports> reports;
    std::unique_ptr<Configuration> configuration;
    std::unique_ptr<ReportModel> model;

private:
    ScopedEnv _tz;
};

// The 890 milliseconds are there on purpose: DateOriginRole is expected to print them as the last
// group of its text.
const QDateTime March2021(QDate(2021, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);

// One fetch serves seven events, and each row checks how the event's properties choose its texts.
// The request recorded by the fake is checked at the end.
TEST_F(ReportModelTest, EachKindOfEventHasItsOwnTexts)
{
    // The list order fixes the row numbers used below: 0 and 1 are detections, 2 and 3 URLs, 4 the
    // update, 5 and 6 scans.
    serve(
        {storedEvent("DETECTION", March2021,
             {{TYPE, "file"}, {MALWARE_TYPE, "20"}, {FILENAME, "/x"}, {EVENT_KEY_5E000108, "3"}, {MALWARE_ID, "m-1"}}),
            storedEvent("DETECTION", March2021,
                {{TYPE, "process"}, {MALWARE_TYPE, "100"}, {FILENAME, "/y"}, {DETECTION_ID, "7"}, {IS_CRITICAL, "true"},
                    {EVENT_KEY_5E000108, "2"}}),
            storedEvent("URL", March2021,
                {{TYPE, "url"}, {URL, "http://a/"}, {CLASSIFICATION, "PUI"}, {MALWARE_TYPE, "MaliciousUrl"},
                    {MALWARE_ID, "m-url"}}),
            storedEvent("URL", March2021, {{TYPE, "url"}, {URL, "http://b/"}, {MALWARE_TYPE, "MaliciousUrl"}}),
            storedEvent("UPDATE", March2021, {}),
            storedEvent(
                "SCAN", March2021, {{TYPE, "scan"}, {SCAN_TYPE, "2"}, {SCAN_PATHS, "/home"}, {SCAN_EVENT, "Finished"}}),
            storedEvent("SCAN", March2021,
                {{TYPE, "scan"}, {TASK_ID, "4"}, {TASK_NAME, "Nightly"}, {SCAN_TYPE, "2"}, {SCAN_ORIGIN, "3"},
                    {SCAN_EVENT, "Started"}})});
    model->setType({"file", "process", "url", "scan"});
    // The four types above and this scan id do not narrow the fake's answer; they are looked for
    // in the recorded request at the end.
    model->setScanID(12);
    model->retrieveData();
    // Rows exist only after this step, since retrieveData() alone just keeps the events.
    model->updateData();
    ASSERT_EQ(model->rowCount(), 7);

    // Malware type "20" becomes "Suspicious" through typeName. The details have an empty first
    // line, where a named detection such as row 1 carries its malware name.
    EXPECT_EQ(at(0, ReportModel::IssueRole), "Suspicious detected");
    EXPECT_EQ(at(0, ReportModel::DetailsRole), "\nSuspicious found in /x");
    EXPECT_EQ(at(0, ReportModel::ResultRole), "Operation quarantined");
    EXPECT_EQ(at(0, ReportModel::DateOriginRole), "2021-03-04 05:06:07:890");
    EXPECT_FALSE(at(0, ReportModel::DateRole).empty());
    EXPECT_EQ(model->getMalwareId(model->index(0, 0)).toStdString(), "m-1");

    EXPECT_EQ(at(1, ReportModel::IssueRole), "Malware detected");
    // The name comes from the service's answer for detection id 7 and not from the event itself.
    EXPECT_EQ(at(1, ReportModel::DetailsRole), "Test.Eicar\n found in /y");
    // IS_CRITICAL decides the result here, ahead of the value "2" in EVENT_KEY_5E000108; row 0 has
    // no such flag and its value "3" gives the quarantine text.
    EXPECT_EQ(at(1, ReportModel::ResultRole), "None (OS item)");

    // Rows 2 and 3 share the malware type "MaliciousUrl"; the classification "PUI" on row 2 alone
    // turns the wording from malicious to filtered.
    EXPECT_EQ(at(2, ReportModel::IssueRole), "URL filtered");
    EXPECT_EQ(at(2, ReportModel::UrlTypeRole), "Filtered");
    EXPECT_EQ(at(2, ReportModel::ResultRole), "Page blocked");
    EXPECT_EQ(at(2, ReportModel::DetailsRole), "\nhttp://a/");
    // The event does carry the id "m-url", but the model gives out no malware id for a URL row.
    EXPECT_EQ(model->getMalwareId(model->index(2, 0)).toStdString(), "");
    EXPECT_EQ(at(3, ReportModel::IssueRole), "Malicious URL detected");
    EXPECT_EQ(at(3, ReportModel::UrlTypeRole), "Malware");

    EXPECT_EQ(at(4, ReportModel::IssueRole), "Synchronization");
    EXPECT_EQ(at(4, ReportModel::ResultRole), "Synchronized");

    // This scan has no TASK_NAME, so the placeholder for a missing property ends up in the title.
    EXPECT_EQ(at(5, ReportModel::IssueRole), "Scan <not found>");
    EXPECT_EQ(at(5, ReportModel::DetailsRole), "\nScanning: /home");
    EXPECT_EQ(at(5, ReportModel::ResultRole), "Finished");
    EXPECT_EQ(at(6, ReportModel::IssueRole), "Scan Nightly");
    // Both scans have SCAN_TYPE "2"; the SCAN_ORIGIN "3" of this one selects the quarantine
    // wording in place of the paths.
    EXPECT_EQ(at(6, ReportModel::DetailsRole), "\nRescanning quarantine");

    // Rows -1 and 7 lie just outside the seven rows, so index() returns an invalid index and
    // data() an invalid QVariant.
    EXPECT_FALSE(model->data(model->index(-1, 0), ReportModel::IssueRole).isValid());
    EXPECT_FALSE(model->data(model->index(7, 0), ReportModel::IssueRole).isValid());
    EXPECT_EQ(model->roleNames().value(263), "url_type");

    RecordedRequest request;
    ASSERT_TRUE(service->waitForRecord("Reports.getEvents", request));
    MsgArgsReportParameters sent;
    // The fake records the request's payload as hex text, which has to be turned back into bytes
    // before it can be parsed.
    ASSERT_TRUE(sent.ParseFromString(hx::test::fromHex(request.dataHex)));
    EXPECT_EQ(sent.eventstypes_size(), 4);
    EXPECT_EQ(sent.scanid(), 12);
}

// Uses the current time because the spans are measured back from now; fixed dates would drop out
// of every span as time passes.
TEST_F(ReportModelTest, TheTimeSpanFiltersTheKeptEventsAndAmountCapsTheRows)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The ages in days are 0, 6, 7, 40, 0 and 0. A month drops the 40, leaving 5; a week also
    // drops the 7, leaving 4; a day also drops the 6, leaving 3.
    serve({storedEvent("UPDATE", now, {}), storedEvent("UPDATE", now.addDays(-6), {}),
        storedEvent("UPDATE", now.addDays(-7), {}), storedEvent("UPDATE", now.addDays(-40), {}),
        storedEvent("UPDATE", now, {}), storedEvent("UPDATE", now, {})});
    model->retrieveData();
    const std::vector<std::pair<ReportModel::ReportTimespan, int>> cases {{ReportModel::TIMESPAN_ALL, 6},
        {ReportModel::TIMESPAN_MONTH, 5}, {ReportModel::TIMESPAN_WEEK, 4}, {ReportModel::TIMESPAN_DAY, 3}};
    for (const auto& [timespan, rows] : cases) {
        model->setTimespan(timespan);
        // setTimespan() only stores the value, so the rows change when updateData() filters again.
        model->updateData();
        EXPECT_EQ(model->rowCount(), rows) << "timespan " << timespan;
    }
    // Only the time span changes: the kept events are filtered again, nothing is asked.
    int fetches = 0;
    // The loop above ran updateData() four times after a single retrieveData(), so exactly one
    // request may be on record.
    for (const RecordedRequest& record : service->records()) {
        fetches += record.route == "Reports.getEvents" ? 1 : 0;
    }
    EXPECT_EQ(fetches, 1);
    model->setTimespan(ReportModel::TIMESPAN_ALL);
    model->updateData();
    // The cap acts on rowCount() at once, without another updateData(); 0 lifts it and all six
    // rows come back.
    model->setAmount(4);
    EXPECT_EQ(model->rowCount(), 4);
    model->setAmount(0);
    EXPECT_EQ(model->rowCount(), 6);
}

// The whole sentence has to follow the language, including the type name that typeName looks up,
// and not just the fixed words around it.
TEST_F(ReportModelTest, ASuspiciousItemKeepsItsWordingInAnotherLanguage)
{
    QTranslator spanish;
    ASSERT_TRUE(spanish.load(QStringLiteral(HX_GUI_I18N_DIR "/i18n_es.qm")));
    // The translator must be in place before updateData(), because that is where the texts are
    // rendered.
    QCoreApplication::installTranslator(&spanish);
    serve({storedEvent(
        "DETECTION", March2021, {{TYPE, "file"}, {MALWARE_TYPE, "20"}, {FILENAME, "/x"}, {EVENT_KEY_5E000108, "3"}})});
    model->retrieveData();
    model->updateData();
    // Removing it before the checks shows that the rows hold finished texts and are not translated
    // again when read.
    QCoreApplication::removeTranslator(&spanish);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(at(0, ReportModel::IssueRole), "Sospechoso detectado");
    EXPECT_EQ(at(0, ReportModel::DetailsRole), "\nSospechoso encontrado en /x");
    EXPECT_EQ(at(0, ReportModel::ResultRole), "Operación en cuarentena");
}

// The first fetch fills the table, so the empty result after the stop proves that a failed fetch
// drops the earlier events and does not leave them on show.
TEST_F(ReportModelTest, AFailedFetchLeavesAnEmptyTable)
{
    serve({storedEvent("UPDATE", March2021, {})});
    model->retrieveData();
    model->updateData();
    ASSERT_EQ(model->rowCount(), 1);
    service->stop();
    model->retrieveData();
    model->updateData();
    EXPECT_EQ(model->rowCount(), 0);
}

} // namespace
