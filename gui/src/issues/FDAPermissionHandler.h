#pragma once

#include "IssueSources.h"
#include "ProtectionIssueInfo.h"

#include <QObject>

namespace Tivor::Gui {

class ProtectionIssuesList;

// Issues 11 and 12: the service, or the kernel module, lacks access to the whole disk.
class FDAPermissionHandler : public QObject {
    Q_OBJECT
public:
    FDAPermissionHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent = nullptr);

public slots:
    void updateHxStatus();
    void updateSextStatus();
    void requestFDA(Tivor::Gui::ProtectionIssues issue);

private:
    QString productName() const;

    ProtectionIssuesList* _list;
    IssueSources _sources;
};

} // namespace Tivor::Gui
