#include "Quarantine.h"

#include <Tivor/ServiceAPI/Request.h>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

Quarantine::Quarantine(ServiceAPIClient* client, QObject* parent) : QObject(parent), _client(client) {}

int Quarantine::getItemsCount(int filter) const
{
    if (_client == nullptr) {
        return 0;
    }
    auto request = createRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineCount>(_client, "Quarantine",
                                                                                  "getItemsCount");
    request->args()->set_filter(static_cast<uint32_t>(filter));
    if (!request->post()) {
        return 0;
    }
    const MsgArgsQuarantineCount* result = request->waitResult(RequestTimeoutMs);
    return result != nullptr ? static_cast<int>(result->num()) : 0;
}

} // namespace Tivor::Gui
