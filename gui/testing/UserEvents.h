#pragma once

#include <service_api/service_api.pb.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace Tivor::Gui::Testing {

// A user event of another client, as the notification centre receives it.
inline ServiceAPI::NtfUserEvent userEvent(int id, ServiceAPI::NtfUserEvent::Type type,
                                          std::initializer_list<std::pair<std::string, std::string>> properties)
{
    ServiceAPI::NtfUserEvent ntf;
    ntf.set_id(id);
    ntf.set_date(0);
    ntf.set_type(type);
    for (const auto& [key, value] : properties) {
        auto* property = ntf.add_properties();
        property->set_key(key);
        property->set_value(value);
    }
    return ntf;
}

} // namespace Tivor::Gui::Testing
