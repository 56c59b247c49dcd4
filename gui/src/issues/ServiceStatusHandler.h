#pragma once

#include "IssueSources.h"

#include <QObject>

namespace Tivor::Gui {

class ProtectionIssuesList;

// Issue 1 while the service is away; issue 0 when starting it did not bring it back in time.
class ServiceStatusHandler : public QObject {
    Q_OBJECT
public:
    static constexpr int ServiceStartWaitMs = 25000;

    ServiceStatusHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent = nullptr);

    // Tests shorten the wait for the started service.
    void setServiceStartWait(int ms) { _startWaitMs = ms; }

public slots:
    void hxServiceConnected();
    void hxServiceDisconnected();
    void systemLauncher();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    ProtectionIssuesList* _list;
    IssueSources _sources;
    int _timerId = -1;
    int _startWaitMs = ServiceStartWaitMs;
};

} // namespace Tivor::Gui
