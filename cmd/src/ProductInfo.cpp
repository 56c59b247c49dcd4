/*
 * Collects product data from the service and prints it as one JSON object. printInfoJson asks the
 * CServiceAPI for each value, turns the two dates into text with timeToString and lets
 * getProtectionStatus build one small object per protection. The output is written in a single
 * step at the end, so a request that throws leaves no partial JSON.
 */
#include "hx/cmd/ProductInfo.h"

#include "hx/cmd/ArgsParse.h"
#include "hx/cmd/CServiceAPI.h"

#include <ctime>

namespace hx::cmd {

namespace {

constexpr int Default = 0;
// The tick count that falls on 1970-01-01T00:00:00. With 10000000 ticks to the second, one tick is
// 100 nanoseconds.
constexpr int64_t UnixEpochTicks = 122192928000000000LL;
constexpr int64_t TicksPerSecond = 10000000LL;

} // namespace

std::string timeToString(int64_t ticks)
{
    if (ticks == 0) {
        return "<not available>";
    }
    // Floor division, so that times before 1970 fall on the right second.
    int64_t offset = ticks - UnixEpochTicks;
    int64_t seconds = offset / TicksPerSecond;
    // Division rounds toward zero: one tick before 1970 gives 0 seconds and remainder -1, so the
    // second is lowered to -1, 1969-12-31T23:59:59.
    if (offset % TicksPerSecond < 0) {
        --seconds;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr) {
        return "<not available>";
    }
    char text[64] = {};
    // UTC without a zone mark; the fraction of a second is dropped.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

nlohmann::json getProtectionStatus(CServiceAPI& api, const std::string& availableKey, const std::string& enableKey)
{
    nlohmann::json status = nlohmann::json::object();
    // Both values are fetched with getString and not turned into booleans.
    status["available"] = api.getString(Default, availableKey);
    status["enabled"] = api.getString(Default, enableKey);
    return status;
}

void printInfoJson(CServiceAPI& api)
{
    nlohmann::json info = nlohmann::json::object();
    // The order of the requests decides which failure ends the run; the output is sorted anyway.
    info["ProductName"] = api.getString(Default, "product.name");
    info["ProductID"] = api.getString(Default, "product.id");
    info["ProductType"] = api.getString(Default, "product.type");
    info["CustomID"] = api.getString(Default, "product.custom.id");
    info["BrandID"] = api.getString(Default, "product.brand.id");
    info["ProductVersion"] = api.getString(Default, "product.version");
    info["ProductBuild"] = api.getString(Default, "product.build.version");
    info["InstallDate"] = timeToString(static_cast<int64_t>(api.getInt(Default, InstallTimeKey)));
    info["LastUpdate"] = timeToString(static_cast<int64_t>(api.getInt(Default, "update.lastupdate.datetime")));
    info["MUID"] = api.getMUID();
    info["ProductLanguage"] = api.getString(Default, "product.language");
    info["CountryID"] = api.getString(Default, "product.country.id");

    nlohmann::json protections = nlohmann::json::object();
    protections["AV"] = getProtectionStatus(api, "protection.av.available", "protection.av.enable");
    protections["WEB-Protection"] =
        getProtectionStatus(api, "protection.url.malware.available", "protection.url.malware.enable");
    protections["URL-Filtering"] =
        getProtectionStatus(api, "protection.url.filtering.available", "protection.url.filtering.enable");
    protections["VPN"] = getProtectionStatus(api, "module.vpn.available", "module.vpn.enable");
    protections["VD"] = getProtectionStatus(api, "module.vd.available", "module.vd.enable");
    info["Protections"] = protections;

    // dump throws a std::exception type on text that is not valid UTF-8, which runMain reports as
    // the failure.
    writeLine(info.dump(2));
}

} // namespace hx::cmd
