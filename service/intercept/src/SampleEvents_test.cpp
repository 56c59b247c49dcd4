/*
 * Checks what ends up in the notifications made from a sample: the properties with their order,
 * the sample id and the scan id. The cases fill a Sample, make one or more kinds of notification
 * from it and compare the message. Properties are appended and not looked up by key, so order
 * counts and a key may occur twice.
 */
#include "Tivor/Intercept/SampleEvents.h"

#include <Poco/AutoPtr.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Tivor;
namespace Api = Tivor::ServiceAPI;

// Gives a vector and not a map, so that order and repeated keys stay visible to the comparison.
std::vector<std::pair<int32_t, std::string>> propertiesOf(const Api::NtfEvent& m)
{
    std::vector<std::pair<int32_t, std::string>> out;
    for (const auto& p : m.properties())
        out.emplace_back(p.key(), p.value());
    return out;
}

TEST(SampleEvents, EventFromSample)
{
    Sample sample;
    sample.set(Sample::SCAN_ID, "1,234");
    sample.pid = 42;
    sample.uid = 501;
    sample.categories = {3, 65535};

    // The AutoPtr takes over the reference that the new event starts with and releases it at the
    // end of the test.
    auto event = Poco::AutoPtr<NtfEvent>(newSampleEvent<NtfEvent>("DETECTION", sample));
    EXPECT_EQ(event->message.sampleid(), event->id);
    EXPECT_EQ(event->scanId, 1234);
    // The copied properties come first, then PID, UID and CATEGORIES. The SCAN_ID property keeps
    // its comma, although scanId was parsed to 1234.
    EXPECT_EQ(propertiesOf(event->message),
              (std::vector<std::pair<int32_t, std::string>>{
                  {Sample::SCAN_ID, "1,234"}, {Sample::PID, "42"}, {Sample::UID, "501"}, {Sample::CATEGORIES, "3,65535"}}));

    auto ask = Poco::AutoPtr<NtfAskUser>(newSampleQuestion("ASK", sample));
    EXPECT_EQ(ask->message.event().sampleid(), ask->id);
    EXPECT_EQ(ask->scanId, 1234);
    // The same sample, but no PID or UID: a question leaves them out.
    EXPECT_EQ(propertiesOf(ask->message.event()),
              (std::vector<std::pair<int32_t, std::string>>{{Sample::SCAN_ID, "1,234"}, {Sample::CATEGORIES, "3,65535"}}));
    EXPECT_EQ(ask->getTypeName(), "Tivor.ServiceAPI.NtfAskUser");
}

TEST(SampleEvents, SampleEdgeCases)
{
    Sample sample;
    sample.set(Sample::SCAN_ID, "not a number");
    sample.set(Sample::CATEGORIES, "copied");
    auto event = Poco::AutoPtr<NtfEvent>(newSampleEvent<NtfEvent>("E", sample));
    // The text does not parse, so the event keeps the scan id it had.
    EXPECT_EQ(event->scanId, -1);
    // The copied categories property first, then the one made from the (empty) list.
    std::vector<std::string> categories;
    for (const auto& p : event->message.properties()) {
        if (p.key() == Sample::CATEGORIES)
            categories.push_back(p.value());
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"copied", ""}));
    // These are SCAN_ID, the copied CATEGORIES and the one made from the list; pid and uid are not
    // set and add nothing.
    EXPECT_EQ(event->message.properties_size(), 3);
}

TEST(SampleEvents, ReportsAndGuiEventsCarryTheSampleToo)
{
    Sample sample;
    sample.pid = 7;
    Poco::AutoPtr<NtfReport> report(newSampleEvent<NtfReport>("R", sample));
    Poco::AutoPtr<NtfGUI> gui(newSampleEvent<NtfGUI>("G", sample));
    EXPECT_EQ(propertiesOf(report->message),
              (std::vector<std::pair<int32_t, std::string>>{{Sample::PID, "7"}, {Sample::CATEGORIES, ""}}));
    EXPECT_EQ(gui->message.sampleid(), gui->id);
}

// A detection inside an archive names the member in the event, in every kind of event made
// from the sample; the sample itself keeps the file that is acted on.
TEST(SampleEvents, ADetectionInsideTheFileNamesTheMember)
{
    Sample sample;
    sample.set(Sample::FILENAME, "/home/u/archive.zip");
    sample.set(Sample::FILEPATH, "/home/u/archive.zip");
    sample.detectedMember = "/home/u/archive.zip/dir/member";
    // The events are made from a copy, which also shows that copying a sample keeps
    // detectedMember.
    const Sample copy(sample);
    Poco::AutoPtr<NtfReport> report(newSampleEvent<NtfReport>("archive", copy));
    Poco::AutoPtr<NtfAskUser> ask(newSampleQuestion("archive", copy));
    // The report's message and the event inside the question have the same type, so one loop
    // checks both.
    for (const Api::NtfEvent* message : {&report->message, ask->message.mutable_event()}) {
        std::map<int32_t, std::string> properties;
        for (const auto& [key, value] : propertiesOf(*message))
            properties[key] = value;
        EXPECT_EQ(properties[Sample::FILENAME], "/home/u/archive.zip/dir/member");
        // Only FILENAME is replaced by the member; FILEPATH still names the archive.
        EXPECT_EQ(properties[Sample::FILEPATH], "/home/u/archive.zip");
    }
    EXPECT_EQ(sample.get(Sample::FILENAME), "/home/u/archive.zip");
}

} // namespace
