/*
 * Turns a Sample into the property list of a notification. Events and user questions share the
 * copying of properties and the categories entry; events alone add the process and user ids. An
 * unanalysed sample is annotated on a copy and posted to Poco's default notification center.
 */
#include "Tivor/Intercept/SampleEvents.h"

#include <Poco/NotificationCenter.h>
#include <Poco/NumberParser.h>

#include <new>

namespace Tivor {

namespace {

void addEventProperty(ServiceAPI::NtfEvent& event, int32_t key, const std::string& value)
{
    auto* entry = event.add_properties();
    entry->set_key(key);
    entry->set_value(value);
}

// Copies a sample's properties into the event; returns the scan id found among them.
int32_t copySample(ServiceAPI::NtfEvent& event, const Sample& sample, int32_t scanId)
{
    // The event's id serves as the sample id, so it must be set before this runs.
    event.set_sampleid(event.id());
    for (const auto& [key, text] : sample.properties) {
        if (key == Sample::SCAN_ID) {
            int parsed = 0;
            // The comma is the thousands separator: "1,234" gives 1234. Text that does not parse
            // leaves the scan id passed in.
            if (Poco::NumberParser::tryParse(text, parsed, ','))
                scanId = parsed;
        }
        // A detection inside the file is shown as the member it was found in.
        const bool member = key == Sample::FILENAME && !sample.detectedMember.empty();
        addEventProperty(event, key, member ? sample.detectedMember : text);
    }
    return scanId;
}

// Keeps the list order, so {3, 65535} gives "3,65535"; an empty list still adds the property.
void addCategories(ServiceAPI::NtfEvent& event, const Sample& sample)
{
    std::string joined;
    for (const uint16_t category : sample.categories) {
        if (!joined.empty())
            joined += ",";
        joined += std::to_string(category);
    }
    addEventProperty(event, Sample::CATEGORIES, joined);
}

} // namespace

void fillSampleEvent(NtfEvent& event, const Sample& sample)
{
    event.scanId = copySample(event.message, sample, event.scanId);
    // -1 stands for an id that is not set.
    if (sample.pid != -1)
        addEventProperty(event.message, Sample::PID, std::to_string(sample.pid));
    if (sample.uid != -1)
        addEventProperty(event.message, Sample::UID, std::to_string(sample.uid));
    addCategories(event.message, sample);
}

void fillSampleQuestion(NtfAskUser& question, const Sample& sample)
{
    question.scanId = copySample(*question.message.mutable_event(), sample, question.scanId);
    addCategories(*question.message.mutable_event(), sample);
}

void postUnanalysed(const Sample& sample, const std::string& text)
{
    NtfEvent* event = nullptr;
    try {
        Sample described(sample);
        described.set(Sample::KEY_EVENT_TEXT, text);
        described.set(Sample::FILEPATH, sample.get(Sample::FILENAME));
        event = newSampleEvent<NtfEvent>(sample.get(Sample::TYPE), described);
    } catch (const std::bad_alloc&) {
        // Out of memory, the notice is dropped; other exceptions reach the caller.
        return;
    }
    // The center takes ownership of the event, so it is not released here.
    Poco::NotificationCenter::defaultCenter().postNotification(event);
}

} // namespace Tivor
