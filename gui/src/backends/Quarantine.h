#pragma once

#include "MalwareNames.h"

#include <service_api/service_api.pb.h>

#include <QObject>
#include <QString>
#include <QVector>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// The service's quarantine as the screens, the quarantine table and the reports see it. Every
// call is one request that blocks the GUI thread for at most RequestTimeoutMs.
class Quarantine : public QObject {
    Q_OBJECT
public:
    static constexpr int RequestTimeoutMs = 3000;

    Quarantine(ServiceAPI::ServiceAPIClient* client, QObject* parent = nullptr);

    // The number of items of a filter (0 all, 1 exclusions, 2 not exclusions); 0 on failure.
    Q_INVOKABLE int getItemsCount(int filter) const;
    // The item whose original path this is; true when the service did it without error.
    Q_INVOKABLE bool deleteItem(const QString& filepath) const;
    Q_INVOKABLE bool restoreItem(const QString& filepath) const;
    Q_INVOKABLE bool unRestoreItem(const QString& filepath) const;

    // The items of a filter in the service's order, their names resolved; empty on failure.
    QVector<ServiceAPI::QuarantineInfo> getItems(int filter);
    void setMalwareNames(const QVector<ServiceAPI::QuarantineInfo>& items);
    const MalwareNameTable& getMalwareNames() const { return _malwareNames; }

private:
    bool itemOperation(const char* operation, const QString& filepath, const QString& failure) const;

    ServiceAPI::ServiceAPIClient* _client;
    MalwareNameTable _malwareNames;
};

} // namespace Tivor::Gui
