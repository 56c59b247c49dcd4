#pragma once

#include "Tivor/Notify/Notifications.h"
#include "Tivor/Sample/Sample.h"

#include <string>
#include <type_traits>

namespace Tivor {

// Copies an analysed sample into an event for the clients and the reports: every property
// (the scan id among them sets scanId), the process and user when known, and the categories.
void fillSampleEvent(NtfEvent& event, const Sample& sample);
// The same for a question to the user, without the process and user.
void fillSampleQuestion(NtfAskUser& question, const Sample& sample);

// A new NtfEvent, NtfReport or NtfGUI made from the sample; the caller holds its reference.
template <class Event>
Event* newSampleEvent(const std::string& name, const Sample& sample)
{
    static_assert(std::is_base_of_v<NtfEvent, Event>);
    auto* event = new Event(name);
    fillSampleEvent(*event, sample);
    return event;
}

// Posts an answer no analysis stands behind ("allowed without analysis", "denied without
// analysis", with its reason when there is one: "denied without analysis (too large)") as an
// event with the file's path, so that the reports show every file let through (or refused)
// that way. Made from a copy: the sample's own event text stays for the decision.
void postUnanalysed(const Sample& sample, const std::string& text);

inline NtfAskUser* newSampleQuestion(const std::string& name, const Sample& sample)
{
    auto* question = new NtfAskUser(name);
    fillSampleQuestion(*question, sample);
    return question;
}

} // namespace Tivor
