#pragma once

#include "ScriptAnswers.h"

#include <service_api/service_api.pb.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Tivor::Gui::Testing {

// The service's time stamp of a moment: 100 ns ticks since the Gregorian calendar began (UTC).
inline qint64 gregorianTicks(const QDateTime& when)
{
    return QDateTime(QDate(1582, 10, 15), QTime(0, 0), Qt::UTC).msecsTo(when) * 10000;
}

// An event as the reports database keeps it.
inline ServiceAPI::NtfEvent storedEvent(
    const std::string& name, const QDateTime& when, std::initializer_list<std::pair<int, std::string>> properties)
{
    ServiceAPI::NtfEvent result;
    result.set_id(1);
    result.set_date(gregorianTicks(when));
    result.set_name(name);
    result.set_sampleid(-1);
    for (const auto& [key, value] : properties) {
        ServiceAPI::NtfEvent::PropertyEntry* entry = result.add_properties();
        entry->set_key(key);
        entry->set_value(value);
    }
    return result;
}

// "Reports"."getEvents"' answer holding these events.
inline std::string eventsAnswer(const std::vector<ServiceAPI::NtfEvent>& events)
{
    ServiceAPI::MsgArgsReport answer;
    for (const ServiceAPI::NtfEvent& one : events) {
        *answer.add_events() = one;
    }
    answer.mutable_range()->set_begin(0);
    return resultAnswer(answer);
}

// "Qivapi"."getMalwareName"'s answer naming these detections.
inline std::string malwareNamesAnswer(std::initializer_list<std::pair<uint32_t, std::string>> entries)
{
    ServiceAPI::MalwareInfo info;
    for (const auto& [id, name] : entries) {
        ServiceAPI::MalwareInfo::MalwareNameInfo* entry = info.add_items();
        entry->set_detectionid(id);
        entry->set_malwarename(name);
    }
    return resultAnswer(info);
}

} // namespace Tivor::Gui::Testing
