/*
 * Declares an object that keeps statistics as properties and renews them from the service by a
 * timer. A tick runs updateStats, whose update methods query the service and pass the numbers to
 * the setters; these signal only a changed value, so bound screens redraw only when needed.
 * getEvents stands apart: it returns the events to its caller and leaves the names for them in a
 * table read through getMalwareNames.
 */
#pragma once

#include "MalwareNames.h"

#include <service_api/service_api.pb.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// The counters of the tile board and statistics screens, refreshed every 3000 ms while the
// service is connected, and the stored events for the report list.
class Reports : public QObject {
    Q_OBJECT
    Q_PROPERTY(int blockedUrlCount READ blockedUrlCount WRITE setBlockedUrlCount NOTIFY blockedUrlCountChanged)
    Q_PROPERTY(int maliciousCount READ maliciousCount WRITE setMaliciousCount NOTIFY maliciousCountChanged)
    Q_PROPERTY(int phishFraudCount READ phishFraudCount WRITE setPhishFraudCount NOTIFY phishFraudCountChanged)
    Q_PROPERTY(int filesScannedCount READ filesScannedCount WRITE setFilesScannedCount NOTIFY
                   filesScannedCountChanged)
    Q_PROPERTY(int threatsCount READ threatsCount WRITE setThreatsCount NOTIFY threatsCountChanged)
    Q_PROPERTY(int inQuarantineCount READ inQuarantineCount WRITE setInQuarantineCount NOTIFY
                   inQuarantineCountChanged)
    Q_PROPERTY(QList<int> diagramCounters READ diagramCounters WRITE setDiagramCounters NOTIFY
                   diagramCountersChanged)
public:
    // The values double as positions in diagramCounters, so a new key also needs a new place in
    // that list.
    enum DiagramKeys { VIRUS_AMOUNT = 0, SUSPICIOUS_AMOUNT = 1, PUPS_AMOUNT = 2, OTHERS_AMOUNT = 3 };
    Q_ENUM(DiagramKeys)

    static constexpr int RefreshMs = 3000;
    // Holds for each request by itself; one refresh sends three of them in turn.
    static constexpr int RequestTimeoutMs = 3000;

    // For the declarative type only: it serves the enumeration.
    explicit Reports(QObject* parent = nullptr);
    // isConnected: whether the service is up now; quarantineCount: the items that are not
    // exclusions, from the quarantine back-end.
    Reports(ServiceAPI::ServiceAPIClient* client, std::function<bool()> isConnected,
            std::function<int()> quarantineCount, QObject* parent = nullptr);

    int blockedUrlCount() const { return _blockedUrlCount; }
    int maliciousCount() const { return _maliciousCount; }
    int phishFraudCount() const { return _phishFraudCount; }
    int filesScannedCount() const { return _filesScannedCount; }
    int threatsCount() const { return _threatsCount; }
    int inQuarantineCount() const { return _inQuarantineCount; }
    QList<int> diagramCounters() const { return _diagramCounters; }
    // Public as the properties' write side. A value set from outside lasts only until the next
    // refresh that gets an answer.
    void setBlockedUrlCount(int value);
    void setMaliciousCount(int value);
    void setPhishFraudCount(int value);
    void setFilesScannedCount(int value);
    void setThreatsCount(int value);
    void setInQuarantineCount(int value);
    void setDiagramCounters(const QList<int>& value);

    Q_INVOKABLE void updateURLCounters();
    Q_INVOKABLE void updateFilesCounters();
    // Also makes the timespan the one used by later refreshes.
    Q_INVOKABLE void updateDiagramCounters(int timespan);

    // A scanId of -1 asks for events of any scan. The list is empty on failure as well as when
    // nothing matches.
    std::vector<ServiceAPI::NtfEvent> getEvents(const QStringList& types, int timespan, int scanId, int limit);
    // Only reads the events; what it changes is the table behind getMalwareNames.
    void setMalwareNames(std::vector<ServiceAPI::NtfEvent>& events);
    const MalwareNameTable& getMalwareNames() const { return _malwareNames; }

    // The ring chart's bucket of one category text, or -1 for one that is not counted.
    static int diagramBucket(const std::string& category);

signals:
    void blockedUrlCountChanged();
    void maliciousCountChanged();
    void phishFraudCountChanged();
    void filesScannedCountChanged();
    void threatsCountChanged();
    void inQuarantineCountChanged();
    void diagramCountersChanged();

public slots:
    // Calling it while the timer runs begins the interval anew; no refresh happens until it has
    // passed.
    void startTimer();
    void stopTimer();
    void updateStats();

private:
    // Child of this object, which deletes it; null in the declarative instance.
    QTimer* _timer = nullptr;
    // Kept as the caller gave it; an unknown number is replaced only when the request is built.
    int _diagramTimespan = ServiceAPI::REPORT_TIMESPAN_DAY;
    int _blockedUrlCount = 0;
    int _maliciousCount = 0;
    int _phishFraudCount = 0;
    int _filesScannedCount = 0;
    int _threatsCount = 0;
    int _inQuarantineCount = 0;
    QList<int> _diagramCounters{0, 0, 0, 0};
    ServiceAPI::ServiceAPIClient* _client = nullptr;
    // May be empty; updateStats then leaves _inQuarantineCount alone.
    std::function<int()> _quarantineCount;
    MalwareNameTable _malwareNames;
};

} // namespace Tivor::Gui
