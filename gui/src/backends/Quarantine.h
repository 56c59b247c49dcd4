#pragma once

#include <QObject>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// The quarantine as the screens and the reports see it.
class Quarantine : public QObject {
    Q_OBJECT
public:
    static constexpr int RequestTimeoutMs = 3000;

    Quarantine(ServiceAPI::ServiceAPIClient* client, QObject* parent = nullptr);

    // The number of items of a filter (0 all, 1 exclusions, 2 not exclusions); 0 on failure.
    int getItemsCount(int filter) const;

private:
    ServiceAPI::ServiceAPIClient* _client;
};

} // namespace Tivor::Gui
