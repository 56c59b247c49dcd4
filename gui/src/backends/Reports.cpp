/*
 * Fetches statistics and stored events from the service and keeps the counters that the properties
 * expose. A timer tick runs updateStats, which calls the update methods one after another; they
 * hand their numbers to the setters, and these signal through assign. When a request brings no
 * result, its counters keep their last values instead of dropping to 0. getEvents works outside
 * the timer and returns its events directly, after collecting their detection identifiers for the
 * name table.
 */
#include "Reports.h"

#include "MalwareNames.h"

#include <Tivor/ServiceAPIClient/Request.h>

#include <QDebug>

#include <set>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

namespace {

// Key of the event property whose value is the detection identifier as text; setMalwareNames skips
// properties with other keys.
constexpr int KeyDetectionId = 0x5E000011;

// Compare, store, signal: a change signal always means a new value.
template <typename Value, typename Signal>
void assign(Reports* owner, Value& member, const Value& value, Signal signal)
{
    // The value is stored before the signal, so a slot that calls the getter already sees the new
    // one. Setting 4 over 4 does nothing; setting 5 over 4 stores and signals once.
    if (member != value) {
        member = value;
        emit(owner->*signal)();
    }
}

ReportTimespan timespanOf(int value)
{
    // A number outside the enumeration widens the query to the whole time instead of failing it.
    return ReportTimespan_IsValid(value) ? static_cast<ReportTimespan>(value) : REPORT_TIMESPAN_ALL;
}

} // namespace

Reports::Reports(QObject* parent) : QObject(parent) {}

Reports::Reports(ServiceAPIClient* client, std::function<bool()> isConnected, std::function<int()> quarantineCount,
                 QObject* parent)
    : QObject(parent), _timer(new QTimer(this)), _client(client), _quarantineCount(std::move(quarantineCount))
{
    _timer->setInterval(RefreshMs);
    connect(_timer, &QTimer::timeout, this, &Reports::updateStats);
    // Without a connection the timer is set up but idle, and the counters stay at 0 until
    // startTimer is called and a tick follows. With one, the first values are fetched at once
    // instead of after the first interval.
    if (isConnected && isConnected()) {
        updateStats();
        _timer->start(RefreshMs);
    }
}

void Reports::setBlockedUrlCount(int value)
{
    assign(this, _blockedUrlCount, value, &Reports::blockedUrlCountChanged);
}

void Reports::setMaliciousCount(int value)
{
    assign(this, _maliciousCount, value, &Reports::maliciousCountChanged);
}

void Reports::setPhishFraudCount(int value)
{
    assign(this, _phishFraudCount, value, &Reports::phishFraudCountChanged);
}

void Reports::setFilesScannedCount(int value)
{
    assign(this, _filesScannedCount, value, &Reports::filesScannedCountChanged);
}

void Reports::setThreatsCount(int value)
{
    assign(this, _threatsCount, value, &Reports::threatsCountChanged);
}

void Reports::setInQuarantineCount(int value)
{
    assign(this, _inQuarantineCount, value, &Reports::inQuarantineCountChanged);
}

void Reports::setDiagramCounters(const QList<int>& value)
{
    assign(this, _diagramCounters, value, &Reports::diagramCountersChanged);
}

void Reports::startTimer()
{
    // The declarative constructor creates no timer, so both timer slots must cope with null.
    if (_timer != nullptr) {
        _timer->start(RefreshMs);
    }
}

void Reports::stopTimer()
{
    if (_timer != nullptr) {
        _timer->stop();
    }
}

void Reports::updateStats()
{
    updateURLCounters();
    updateFilesCounters();
    // Passes the timespan last chosen, so a periodic refresh does not throw the chart back to the
    // default.
    updateDiagramCounters(_diagramTimespan);
    if (_quarantineCount && _quarantineCount() != _inQuarantineCount) {
        setInQuarantineCount(_quarantineCount());
    }
}

void Reports::updateURLCounters()
{
    if (_client == nullptr) {
        return;
    }
    auto request = createRequest<MsgArgsReportParameters, MsgArgsEventsCount>(_client, "Reports", "getEventsCount");
    request->args()->set_timespan(REPORT_TIMESPAN_ALL);
    request->args()->add_eventstypes("url");
    request->post();
    const MsgArgsEventsCount* result = request->waitResult(RequestTimeoutMs);
    if (result == nullptr) {
        return;
    }
    int total = 0;
    // Collected anew for each reply, so a category that is no longer listed falls back to 0 below.
    // The total is the count the service gives, not a sum of the categories, and so can exceed the
    // two counters shown beside it.
    QMap<QString, int> categories;
    for (const EventsCount& entry : result->eventscount()) {
        total = entry.count();
        for (const CategoryEventsCount& category : entry.categoryeventscount()) {
            categories[QString::fromStdString(category.category())] = category.eventscount();
        }
    }
    setBlockedUrlCount(total);
    setMaliciousCount(categories.value(QStringLiteral("MaliciousUrl"), 0));
    setPhishFraudCount(categories.value(QStringLiteral("PhisFraud"), 0));
}

void Reports::updateFilesCounters()
{
    if (_client == nullptr) {
        return;
    }
    auto request = createRequest<MsgArgsNone, MsgArgsStatCounters>(_client, "Reports", "getStatCounters");
    request->post();
    const MsgArgsStatCounters* result = request->waitResult(RequestTimeoutMs);
    if (result == nullptr) {
        return;
    }
    setFilesScannedCount(result->totalscanned());
    setThreatsCount(result->totaldetected());
}

int Reports::diagramBucket(const std::string& category)
{
    // Categories are compared as texts, not as numbers. For example, 103 goes to bucket 0, 20 to
    // 1, 200 to 2, and an unlisted one such as 7 to 3; only 30 is left out.
    static const std::set<std::string> viruses = {"101", "102", "103", "108", "109", "110"};
    if (viruses.count(category) != 0) {
        return VIRUS_AMOUNT;
    }
    if (category == "20") {
        return SUSPICIOUS_AMOUNT;
    }
    if (category == "112" || category == "200") {
        return PUPS_AMOUNT;
    }
    return category == "30" ? -1 : OTHERS_AMOUNT;
}

void Reports::updateDiagramCounters(int timespan)
{
    // Remembered even when there is no client or the request fails, so the next refresh asks for
    // this timespan.
    _diagramTimespan = timespan;
    if (_client == nullptr) {
        return;
    }
    auto request = createRequest<MsgArgsReportParameters, MsgArgsEventsCount>(_client, "Reports", "getEventsCount");
    request->args()->set_timespan(timespanOf(timespan));
    request->args()->add_eventstypes("file");
    request->args()->add_eventstypes("process");
    request->post();
    const MsgArgsEventsCount* result = request->waitResult(RequestTimeoutMs);
    if (result == nullptr) {
        return;
    }
    // One place for each DiagramKeys value, which serves as the index. Counts of 2 for 101, 1 for
    // 103, 4 for 20, 9 for 30 and 5 for 7 add up to 3, 4, 0, 5.
    QList<int> buckets{0, 0, 0, 0};
    for (const EventsCount& entry : result->eventscount()) {
        for (const CategoryEventsCount& category : entry.categoryeventscount()) {
            const int bucket = diagramBucket(category.category());
            if (bucket >= 0) {
                buckets[bucket] += category.eventscount();
            }
        }
    }
    setDiagramCounters(buckets);
}

std::vector<NtfEvent> Reports::getEvents(const QStringList& types, int timespan, int scanId, int limit)
{
    if (_client == nullptr) {
        return {};
    }
    auto request = createRequest<MsgArgsReportParameters, MsgArgsReport>(_client, "Reports", "getEvents");
    request->args()->set_timespan(timespanOf(timespan));
    for (const QString& type : types) {
        request->args()->add_eventstypes(type.toUtf8().toStdString());
    }
    request->args()->set_limit(limit);
    // -1 stands for events of any scan: the field is then left unset instead of being sent as a
    // number.
    if (scanId != -1) {
        request->args()->set_scanid(scanId);
    }
    if (!request->post()) {
        qDebug() << "Failed to post get notifications request";
        return {};
    }
    const MsgArgsReport* result = request->waitResult(RequestTimeoutMs);
    if (result == nullptr) {
        qDebug().noquote() << "Failed to read response for get notifications request with error: " +
                                  QString::fromStdString(request->isCompleted() ? request->error() : std::string());
        return {};
    }
    std::vector<NtfEvent> events(result->events().begin(), result->events().end());
    setMalwareNames(events);
    return events;
}

void Reports::setMalwareNames(std::vector<NtfEvent>& events)
{
    std::set<int> detections;
    for (const NtfEvent& event : events) {
        for (const auto& property : event.properties()) {
            // An event may carry several such properties or none. Repeats merge in the set, and a
            // text that is no number adds identifier 0.
            if (property.key() == KeyDetectionId) {
                detections.insert(QString::fromStdString(property.value()).toInt());
            }
        }
    }
    resolveMalwareNames(_client, detections, _malwareNames);
}

} // namespace Tivor::Gui
