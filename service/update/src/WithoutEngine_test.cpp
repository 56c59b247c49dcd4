// A real hx_service whose engine never came up: an update a client asks for and an offline
// install both fail openly, and neither the signature date nor a row's state pretends otherwise.

#include "Md5Hex.h"
#include "UpdateService.h"

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

class WithoutEngine : public UpdateService {
protected:
    std::string row(int32_t id) const
    {
        return sql(installation, "etc/update_storage.db", "update.db_key",
                   "SELECT file_name,file_hash,updated FROM update_internal_storage WHERE file_id=" +
                       std::to_string(id) + ";");
    }
};

TEST_F(WithoutEngine, AnUpdateOnRequestReportsThatThereIsNoEngine)
{
    startWithoutEngine();
    MsgArgsUpdateNow args;
    args.set_force(false);
    const ServiceAPIResponse answer = client->ask("Update", "updateNow", encode(args));
    EXPECT_EQ(answer.error(), "");
    const auto [phases, result] = heardUntilTheEvent();
    // The updater's own end: it found no engine.
    EXPECT_EQ(phases, (std::vector<std::string>{"5+"}));
    EXPECT_EQ(result, "1");
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Failed to get qivapi instance"));
    EXPECT_EQ(lastUpdate(), "<none>");
}

TEST_F(WithoutEngine, APushedSetIsKeptPendingAndTheDateStays)
{
    startWithoutEngine();
    const std::string set = signedSet("20250104", work / "exeid_20250104_000000.sig");
    EXPECT_EQ(push(work / "exeid_20250104_000000.sig", 0x10000001, set), "Failed update of signature files");
    EXPECT_EQ(row(0x10000001), "exeid_20250104_000000.sig|" + md5Hex(set) + "|0\n");
    EXPECT_EQ(lastUpdate(), "<none>");
}

} // namespace
