#pragma once

#include "IssueSources.h"

#include <QObject>

namespace Tivor::Gui {

class ProtectionIssuesList;

// Issues 5 and 4 (kernel variant) and the blocked-extension question, from whether the kernel
// module is loaded and the state of its system extension.
class KernelStatusHandler : public QObject {
    Q_OBJECT
public:
    static constexpr int ExtensionPollMs = 10000;

    KernelStatusHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent = nullptr);

    void handleExtNotLoaded();
    void handleExtCantBeLoaded();
    void handleExtLoaded();
    void handleExtBlocked();
    void openSecurityPreferences(bool poll);

public slots:
    void updateStatus();
    void kernelHandler();
    void kernelLauncher();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QString productName() const;

    ProtectionIssuesList* _list;
    IssueSources _sources;
    int _timerId = -1;
};

} // namespace Tivor::Gui
