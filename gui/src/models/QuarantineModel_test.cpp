// The quarantine table's rows from hx_fake_service's items and malware names.
#include <hx/test/TestSupport.h>

#include "QuarantineModel.h"

#include "backends/Configuration.h"
#include "backends/Quarantine.h"

#include "FakeService.h"
#include "ScopedEnv.h"
#include "ScriptAnswers.h"
#include "StoredEvents.h"

#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

// Builds one quarantine entry. The file name and malware id follow from the detection id, so "7"
// gives "q-7" and "id-7".
QuarantineInfo item(const std::string& path, const std::string& type, const std::string& detection,
                    quint64 entryDate)
{
    QuarantineInfo info;
    info.set_filename("q-" + detection);
    info.set_entrydate(entryDate);
    info.set_originalpath(path);
    info.set_malwaretype(type);
    info.set_malwaresubtype("0");
    info.set_malwareid("id-" + detection);
    info.set_detectionid(detection);
    info.set_recommendedaction("1");
    info.set_excluded(false);
    info.mutable_discardinfo()->set_flags(0);
    info.set_quarantineid(5);
    return info;
}

// Runs the tests with the time zone set to UTC, so that the expected date texts hold on every
// machine.
class QuarantineModelTest : public ::testing::Test {
protected:
    QuarantineModelTest()
        : _tz("TZ", "UTC")
    {
        // The C library keeps the zone it has read, so it must be told to read TZ again after the
        // change.
        tzset();
    }
    ~QuarantineModelTest() override { tzset(); }

private:
    ScopedEnv _tz;
};

TEST_F(QuarantineModelTest, RowsCarryNameDatesAndSuspiciousness)
{
    // Counted in steps of 100 nanoseconds from 15 October 1582; this value is 2021-03-04
    // 05:06:07.890 UTC.
    constexpr quint64 march2021 = 138341271678900000ULL;
    MsgArgsQuarantineItemInfo items;
    *items.add_items() = item("/home/u/a", "100", "7", march2021 + 9999);
    // Suspicious by its code, even with a malware name of its own.
    *items.add_items() = item("/home/u/b", "20", "9", 0);
    *items.add_items() = item("/home/u/c", "100", "not a number", march2021);
    // Detection 9 is given a name on purpose, to show that the suspicious row does not use it.
    FakeService service(route("Quarantine.getItems", resultAnswer(items)) + "," +
                            route("Qivapi.getMalwareName", malwareNamesAnswer({{7, "Test.Eicar"}, {9, "Named"}})),
                        "\"product.language\": {\"type\": \"string\", \"value\": \"eng\"}");
    auto client = service.connectClient();
    Quarantine quarantine(client.get());
    Configuration configuration(client.get());
    QuarantineModel model(&quarantine, &configuration);
    // The table's columns, as the screens set them.
    model.setInfo({"name", "path", "date"});
    model.setFilter(QuarantineModel::QUARANTINE_FILTER_FLAG_NO_EXCLUDED);
    model.updateData();
    ASSERT_EQ(model.rowCount(), 3);

    // Reads one cell as text, through the same data call a view uses.
    const auto at = [&model](int row, int role) { return model.data(model.index(row, 0), role).toString(); };
    EXPECT_EQ(at(0, QuarantineModel::NameRole), "Test.Eicar");
    EXPECT_EQ(at(0, QuarantineModel::PathRole), "/home/u/a");
    // The 9999 extra steps are 0.9999 milliseconds; they are cut off and not rounded up to 891.
    EXPECT_EQ(at(0, QuarantineModel::DateOriginRole), "2021-03-04 05:06:07:890");
    EXPECT_FALSE(at(0, QuarantineModel::DateRole).isEmpty());
    EXPECT_EQ(at(0, QuarantineModel::SuspiciousRole), "false");
    EXPECT_EQ(model.getMalwareId(model.index(0, 0)), "id-7");

    EXPECT_EQ(at(1, QuarantineModel::NameRole), "Suspicious");
    EXPECT_EQ(at(1, QuarantineModel::SuspiciousRole), "true");
    // An entry date of 0 is the first day of the count, not an empty date.
    EXPECT_EQ(at(1, QuarantineModel::DateOriginRole), "1582-10-15 00:00:00:000");
    // The detection id was no number, so the row is kept but has no name.
    EXPECT_EQ(at(2, QuarantineModel::NameRole), "");

    EXPECT_FALSE(model.data(model.index(-1, 0), QuarantineModel::NameRole).isValid());
    // Three rows have the numbers 0 to 2, so 3 is the first one outside.
    EXPECT_FALSE(model.data(model.index(3, 0), QuarantineModel::NameRole).isValid());
    EXPECT_EQ(model.getMalwareId(QModelIndex()), "");
    EXPECT_EQ(model.roleNames().value(261), "suspicious");
    EXPECT_EQ(model.roleNames().value(259), "date_origin");

    // The amount only cuts: 2 of the 3 rows are shown, while an amount of 4 leaves all 3. No
    // update is needed in between.
    model.setAmount(2);
    EXPECT_EQ(model.rowCount(), 2);
    model.setAmount(4);
    EXPECT_EQ(model.rowCount(), 3);

    RecordedRequest request;
    ASSERT_TRUE(service.waitForRecord("Quarantine.getItems", request));
    // The request as protobuf bytes: 08 announces field 1 as a varint, and 02 is the value of
    // QUARANTINE_FILTER_FLAG_NO_EXCLUDED. This shows that the filter reaches the service.
    EXPECT_EQ(request.dataHex, "0802");
}

// The configuration may be null. The language is then an empty text, and the update still
// completes and leaves no rows.
TEST_F(QuarantineModelTest, WithoutTheServiceTheTableIsEmpty)
{
    FakeService service("");
    auto client = service.connectClient();
    Quarantine quarantine(client.get());
    QuarantineModel model(&quarantine, nullptr);
    model.updateData();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
