#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// The screens' gateway to the service's on-demand scans: one "Scan" request per operation.
// Progress and state changes reach the screens through the notification centre, not here.
class Scan : public QObject {
    Q_OBJECT
public:
    enum ScanState {
        SCAN_STATE_NOT_STARTED = 0,
        SCAN_STATE_RUNNING = 1,
        SCAN_STATE_PAUSED = 2,
        SCAN_STATE_FINISHED = 3,
        SCAN_STATE_CANCELED = 4,
        // Set by the scan window itself when the service went away before the scan ended.
        SCAN_STATE_INTERRUPTED = 5,
    };
    Q_ENUM(ScanState)
    enum ScanType {
        SCAN_TYPE_CRITICAL = 0,
        SCAN_TYPE_FULL = 1,
        SCAN_TYPE_CUSTOM = 2,
    };
    Q_ENUM(ScanType)

    // For the QML types, which the screens use for the enumerations only: it sends nothing.
    explicit Scan(QObject* parent = nullptr);
    Scan(ServiceAPI::ServiceAPIClient* client, QObject* parent = nullptr);

    // The new scan's id, or -1.
    Q_INVOKABLE int start(const QStringList& scanPaths, const QStringList& excludePaths,
                          const QStringList& excludeExtensions, Tivor::Gui::Scan::ScanType scanType);
    // Not waited for, so the buttons never freeze the window.
    Q_INVOKABLE void pause(const int& scanId);
    Q_INVOKABLE void resume(const int& scanId);
    Q_INVOKABLE void cancel(const int& scanId);
    Q_INVOKABLE bool setPendingShutdown(const int& scanId, const bool& pending);
    Q_INVOKABLE QList<int> list();
    Q_INVOKABLE Tivor::Gui::Scan::ScanState state(const int& scanId);
    // A diagnostic aid: the scan's path lists go to the debug log.
    Q_INVOKABLE void config(const int& scanID);

private:
    void postScanId(const char* operation, int scanId, const char* done, const char* failure);

    ServiceAPI::ServiceAPIClient* _client = nullptr;
};

} // namespace Tivor::Gui
