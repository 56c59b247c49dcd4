/*
 * Turns calls on one facade object into requests to the product's service, and the answers into
 * plain C++ values or JSON. A typical method builds a CApiRequest, fills args(), calls perform()
 * and copies the figures out before the request goes out of scope. Building the request obtains
 * the client through getConnection, which connects on first use. The client, the connected flag
 * and the log stream are shared between calls; disconnect releases the client and the stream.
 * Failures travel as exceptions, and the Configuration calls also print an error line on the way.
 */
#include "hx/cmd/CServiceAPI.h"

#include "hx/cmd/CApiRequest.h"
#include "hx/cmd/CException.h"
#include "hx/cmd/ToolUtils.h"

#include <Tivor/Base/AppDataPath.h>
#include <Tivor/ServiceAPIClient/ClientKeys.h>
#include <Tivor/ServiceAPIClient/ServiceAPIClient.h>

#include <iostream>
#include <new>
#include <unistd.h>

namespace hx::cmd {

using namespace Tivor::ServiceAPI;
using nlohmann::json;

namespace {

// 100-ns ticks from 1582-10-15 to 1970-01-01.
constexpr int64_t UnixEpochTicks = 122192928000000000LL;

// Writes the Configuration error line for a failed request and lets the exception go on.
// "ERROR calling Configuration.<operation>('<profile>','<key>'[, ...])"; setters add ", ...".
template <typename Perform>
auto withErrorLine(const char* operation, int profile, const std::string& key, Perform perform)
{
    // Only the sending runs inside the try. Callers build their request before they come here, so
    // a failed connection throws without this error line. The auto return type drops references,
    // so the result is a value of its own and outlives the request.
    try {
        return perform();
    } catch (...) {
        // With start position 0, rfind can match only at the very beginning, so this is a prefix
        // test: "setInt" gives 0 and counts as a setter, "getInt" gives npos.
        const bool setter = std::string(operation).rfind("set", 0) == 0;
        // The line goes to standard output, and formatString limits it to 4095 bytes, so a very
        // long key is cut. For setInt and the key a.b it ends in 'a.b', ...).
        std::cout << formatString("ERROR calling Configuration.%s('%s','%s'%s)", operation,
                                  profileToString(profile).c_str(), key.c_str(), setter ? ", ..." : "")
                  << '\n'
                  << std::flush;
        // A bare throw passes on the original exception with its type, so handlers further up can
        // still tell CApiException from others.
        throw;
    }
}

// Fits every message type that has set_profile and set_key, so the getters and the typed setters
// share it. The profile has to be a number of ConfigurationProfile; the cast does not check it.
template <typename Message>
void setKey(Message* message, int profile, const std::string& key)
{
    message->set_profile(static_cast<ConfigurationProfile>(profile));
    message->set_key(key);
}

// Used for getScanConfig and for the ScanOptions of getTaskConfig, so a key changed here changes
// both. The lists start as json::array() so that a scan without paths yields [] and not null.
json scanConfigJson(const MsgScanConfig& config)
{
    json paths = json::array();
    for (const std::string& path : config.scanpaths()) {
        paths.push_back(path);
    }
    json excluded = json::array();
    for (const std::string& path : config.excludedpaths()) {
        excluded.push_back(path);
    }
    return json{{"ScanPaths", paths},
                {"ExcludedPaths", excluded},
                {"ScanType", static_cast<int>(config.scantype())},
                {"ScanName", config.scanname()}};
}

// A missing key leaves its message field unset. A value of the wrong JSON type, such as a number
// under ScanName, makes get throw, which ends the call before anything is posted.
void fillScanConfig(const json& from, MsgScanConfig* config)
{
    if (from.contains("ScanPaths")) {
        for (const auto& path : from.at("ScanPaths")) {
            config->add_scanpaths(path.get<std::string>());
        }
    }
    if (from.contains("ScanType")) {
        config->set_scantype(static_cast<ScanType>(from.at("ScanType").get<int>()));
    }
    if (from.contains("ScanName")) {
        config->set_scanname(from.at("ScanName").get<std::string>());
    }
}

// TaskID and ScanOptions are set only when given; the other fields are set every time, with a
// default for a missing key. So {"TaskID": 7, "Enabled": true} also sends an empty name and 0 for
// Frequency, Day, Timespan and TaskType.
void fillTask(const json& task, MsgArgsSchedulerTaskConfig* args)
{
    if (task.contains("TaskID")) {
        args->set_taskid(task.at("TaskID").get<int>());
    }
    SchedulerTaskConfig* config = args->mutable_schedulerconfig();
    config->set_taskname(task.value("TaskName", std::string()));
    config->set_enabled(task.value("Enabled", false));
    config->set_frequency(static_cast<SchedulerTaskFrequency>(task.value("Frequency", 0)));
    config->set_day(task.value("Day", 0));
    // The type of the default decides how the number is read: a plain 0 would make value() return
    // an int and cut a large timespan.
    config->set_timespan(task.value("Timespan", int64_t{0}));
    SchedulerTaskOptions* options = args->mutable_taskoptions();
    options->set_tasktype(static_cast<SchedulerTaskType>(task.value("TaskType", 0)));
    if (task.contains("ScanOptions")) {
        // The mutable_ call itself marks the sub-message as present, so it stays inside the if; a
        // task without ScanOptions is then sent without one.
        fillScanConfig(task.at("ScanOptions"), options->mutable_scanoptions());
    }
}

// An item can be given by name, by its figures or by both. The test for empty covers null, {} and
// [], and then no discard info is attached. The keys are those quarantineItemsOf writes, so an
// entry from a listing can serve as item; it carries Size, Crc32 and Hash and sets all three bits.
void fillQuarantineItem(const std::string& name, const json& item, MsgArgsQuarantineItem* args)
{
    if (!name.empty()) {
        args->add_filename(name);
    }
    if (!item.empty()) {
        // The flags say which of the figures the service may compare; a figure sent without its
        // bit would be ignored.
        QuarantineItemDiscardInfo* info = args->mutable_discardinfo();
        uint32_t flags = 0;
        // The presence of the key decides, not its value: a Size of 0 still sets its bit. {"Size":
        // 10, "Hash": "ab"} gives DISCARD_INFO_SIZE | DISCARD_INFO_HASH.
        if (item.contains("Size")) {
            info->set_size(item.at("Size").get<uint64_t>());
            flags |= DISCARD_INFO_SIZE;
        }
        if (item.contains("Crc32")) {
            info->set_crc32(item.at("Crc32").get<uint32_t>());
            flags |= DISCARD_INFO_CRC32;
        }
        if (item.contains("Hash")) {
            info->set_hash(item.at("Hash").get<std::string>());
            flags |= DISCARD_INFO_HASH;
        }
        info->set_flags(flags);
    }
}

} // namespace

// The client knows this object as a listener, so it has to be detached and deleted before the
// object is gone.
CServiceAPI::~CServiceAPI()
{
    disconnect();
}

// Creates the client but does not wait for it to be connected; that is left to getConnection.
// Unreadable keys are reported by throwing a std::string and a failed allocation by CApiException,
// so a handler has to cover both types.
void CServiceAPI::connect()
{
    // The client's own output is sent to /dev/null before the client exists, so that it does not
    // mix with what the tool prints.
    _logStream = std::fopen("/dev/null", "w");
    ServiceAPIClient::setOutputStream(_logStream);
    // The pid keeps tools that run at the same time apart: process 4711 becomes
    // kw-client-api-4711.
    const std::string identity = "kw-client-api-" + std::to_string(getpid());
    CertificatesInfo certificates;
    // No separator is added here, so the folder text has to end in a slash for the path to come
    // out right.
    const std::string keys = Tivor::AppDataPath::GetAppDataPath().toString() + "etc/keys/";
    // Without the provisioned keys the broker would refuse every connection: say so at once.
    if (std::string error = loadClientKeys(keys, "hx_cmd", certificates); !error.empty()) {
        throw std::string("Cannot read service API key " + error +
                          dataFolderHint(Tivor::AppDataPath::GetAppDataPath().toString()));
    }
    // The nothrow form returns null when memory runs out, which the next test turns into a
    // CApiException; an exception from the client's constructor would still pass through.
    _client = new (std::nothrow) ServiceAPIClient(identity, certificates);
    if (_client == nullptr) {
        throw CApiException("Create service connection error", "");
    }
    _client->addConnectionStateListener(this);
}

// Connects on first use and, with wait, blocks until the client reports STATE_CONNECTED. Without
// wait the caller gets the client in whatever state it is. The constructor of CApiRequest calls
// this with wait set, so this is where a request can stall or fail before it is sent.
ServiceAPIClient* CServiceAPI::getConnection(bool wait)
{
    if (_client == nullptr) {
        connect();
    }
    if (_connected || !wait) {
        return _client;
    }
    if (_client == nullptr) {
        throw CApiException("Connection Error", "");
    }
    // The state is read before the first sleep, so a client that is already connected costs no
    // delay. There are ConnectPolls sleeps but one more check: with a limit of 3 the state is read
    // at polls 0, 1, 2 and 3, and the loop ends right after the last check instead of sleeping
    // once more.
    for (int polls = 0;; ++polls) {
        if (_client->connectionState() == STATE_CONNECTED) {
            _connected = true;
            return _client;
        }
        if (polls == ConnectPolls) {
            break;
        }
        usleep(ConnectPollMicros);
    }
    // This sets _client back to null, so the next call starts over with connect() instead of
    // reusing the client that timed out.
    disconnect();
    throw CApiException("Connection timeout", "");
}

// Can be called repeatedly or without a connection, as both pointers are tested and then cleared.
// The order matters: the listener is removed while the client still exists, and the output stream
// is reset before fclose so that the client library is not left holding a closed FILE.
void CServiceAPI::disconnect()
{
    if (_client != nullptr) {
        _client->removeConnectionStateListener(this);
        delete _client;
        _client = nullptr;
    }
    ServiceAPIClient::setOutputStream(nullptr);
    if (_logStream != nullptr) {
        std::fclose(_logStream);
        _logStream = nullptr;
    }
}

// Ignored because getConnection learns the state by polling.
void CServiceAPI::onConnectionStateChange(const ConnectionState&) {}

// Pattern of the Configuration getters: profile and key go out in a MsgArgsOptionKey, and the
// lambda copies the value out of the answer while the request is still alive.
bool CServiceAPI::getBool(const int& profile, const std::string& key)
{
    CApiRequest<MsgArgsOptionKey, MsgArgsOptionBool> request(this, "Configuration", "getBool");
    setKey(request.args(), profile, key);
    return withErrorLine("getBool", profile, key,
                         [&] { return request.perform()->value(); });
}

// Returns the value from the service's answer, not the argument, so the caller can compare the
// two. The other Configuration setters do the same.
bool CServiceAPI::setBool(const int& profile, const std::string& key, bool value)
{
    CApiRequest<MsgArgsOptionBool, MsgArgsOptionBool> request(this, "Configuration", "setBool");
    setKey(request.args(), profile, key);
    request.args()->set_value(value);
    return withErrorLine("setBool", profile, key,
                         [&] { return request.perform()->value(); });
}

uint64_t CServiceAPI::getInt(const int& profile, const std::string& key)
{
    CApiRequest<MsgArgsOptionKey, MsgArgsOptionInt> request(this, "Configuration", "getInt");
    setKey(request.args(), profile, key);
    return withErrorLine("getInt", profile, key,
                         [&] { return request.perform()->value(); });
}

uint64_t CServiceAPI::setInt(const int& profile, const std::string& key, uint64_t value)
{
    CApiRequest<MsgArgsOptionInt, MsgArgsOptionInt> request(this, "Configuration", "setInt");
    setKey(request.args(), profile, key);
    request.args()->set_value(value);
    return withErrorLine("setInt", profile, key,
                         [&] { return request.perform()->value(); });
}

std::vector<uint64_t> CServiceAPI::getListInt(const int& profile, const std::string& key)
{
    CApiRequest<MsgArgsOptionKey, MsgArgsOptionListInt> request(this, "Configuration", "getListInt");
    setKey(request.args(), profile, key);
    return withErrorLine("getListInt", profile, key, [&] {
        // A reference into the answer, hence the copy into a vector before the lambda returns.
        const auto& values = request.perform()->value();
        return std::vector<uint64_t>(values.begin(), values.end());
    });
}

std::vector<uint64_t> CServiceAPI::setListInt(const int& profile, const std::string& key,
                                              const std::vector<uint64_t>& values)
{
    CApiRequest<MsgArgsOptionListInt, MsgArgsOptionListInt> request(this, "Configuration", "setListInt");
    setKey(request.args(), profile, key);
    // Values are appended in the caller's order; an empty vector sends the key with no values.
    for (uint64_t value : values) {
        request.args()->add_value(value);
    }
    return withErrorLine("setListInt", profile, key, [&] {
        const auto& echoed = request.perform()->value();
        return std::vector<uint64_t>(echoed.begin(), echoed.end());
    });
}

// Converts 100-ns ticks since 1582-10-15 into microseconds since 1970. A stored 122192928010000000
// lies 10000000 ticks after the Unix epoch and gives 1000000, one second. The cast to signed comes
// before the subtraction so that earlier times turn negative: a stored 0 gives -12219292800000000.
// A failure is printed as getInt, the operation really sent.
int64_t CServiceAPI::getTimestamp(const int& profile, const std::string& key)
{
    return (static_cast<int64_t>(getInt(profile, key)) - UnixEpochTicks) / 10;
}

// The inverse of getTimestamp: 1 microsecond is stored as 122192928000000010. The answer is
// converted back with the getter's formula, so the result is in the same unit as the argument.
int64_t CServiceAPI::setTimestamp(const int& profile, const std::string& key, int64_t timestamp)
{
    const uint64_t echoed = setInt(profile, key, static_cast<uint64_t>(timestamp * 10 + UnixEpochTicks));
    return (static_cast<int64_t>(echoed) - UnixEpochTicks) / 10;
}

std::string CServiceAPI::getString(const int& profile, const std::string& key)
{
    CApiRequest<MsgArgsOptionKey, MsgArgsOptionString> request(this, "Configuration", "getString");
    setKey(request.args(), profile, key);
    return withErrorLine("getString", profile, key,
                         [&] { return request.perform()->value(); });
}

std::string CServiceAPI::setString(const int& profile, const std::string& key, const std::string& value)
{
    CApiRequest<MsgArgsOptionString, MsgArgsOptionString> request(this, "Configuration", "setString");
    setKey(request.args(), profile, key);
    request.args()->set_value(value);
    return withErrorLine("setString", profile, key,
                         [&] { return request.perform()->value(); });
}

std::vector<std::string> CServiceAPI::getListString(const int& profile, const std::string& key)
{
    CApiRequest<MsgArgsOptionKey, MsgArgsOptionListString> request(this, "Configuration", "getListString");
    setKey(request.args(), profile, key);
    return withErrorLine("getListString", profile, key, [&] {
        const auto& values = request.perform()->value();
        return std::vector<std::string>(values.begin(), values.end());
    });
}

std::vector<std::string> CServiceAPI::setListString(const int& profile, const std::string& key,
                                                    const std::vector<std::string>& values)
{
    CApiRequest<MsgArgsOptionListString, MsgArgsOptionListString> request(this, "Configuration", "setListString");
    setKey(request.args(), profile, key);
    for (const std::string& value : values) {
        request.args()->add_value(value);
    }
    return withErrorLine("setListString", profile, key, [&] {
        const auto& echoed = request.perform()->value();
        return std::vector<std::string>(echoed.begin(), echoed.end());
    });
}

std::string CServiceAPI::getModulesLogLevel()
{
    CApiRequest<MsgArgsNone, MsgArgsLogLevels> request(this, "Logger", "getModulesLogLevel");
    return request.perform()->logconfigurationstring();
}

// The answer to the set call carries no data, so the level is read back with a second request. The
// inner block ends the first request before that one starts. The read can fail after the set has
// gone through, so an exception does not prove that nothing changed.
std::string CServiceAPI::setModulesLogLevel(const std::string& config)
{
    {
        CApiRequest<MsgArgsLogLevels, MsgArgsNone> request(this, "Logger", "setModulesLogLevel");
        request.args()->set_logconfigurationstring(config);
        request.perform();
    }
    return getModulesLogLevel();
}

// The whole list goes out in one message with the SET action, one filter per type; an empty list
// still sends the action, with no filters.
void CServiceAPI::setNtfFilter(const std::list<std::string>& types)
{
    CApiRequest<MsgFilterList, MsgArgsNone> request(this, "Notification", "setNtfFilter");
    request.args()->set_action(MsgFilterList::FILTER_ACTION_SET);
    for (const std::string& type : types) {
        request.args()->add_filters()->set_type(type);
    }
    request.perform();
}

std::list<int> CServiceAPI::listScans()
{
    CApiRequest<MsgArgsNone, MsgArgsScanIdList> request(this, "Scan", "list");
    const auto& ids = request.perform()->scanidlist();
    // Iterators do not convert to int, so the braces select the range constructor and copy the ids
    // instead of making a list of two elements.
    return {ids.begin(), ids.end()};
}

int CServiceAPI::startCustomScan(const std::string& path)
{
    // Naming std::list here matters: a bare {path} also fits std::string and would pick this same
    // overload again, without end.
    return startCustomScan(std::list<std::string>{path});
}

int CServiceAPI::startCustomScan(const std::list<std::string>& paths)
{
    CApiRequest<MsgArgsScanConfig, MsgArgsScanId> request(this, "Scan", "start");
    MsgScanConfig* config = request.args()->mutable_configuration();
    for (const std::string& path : paths) {
        config->add_scanpaths(path);
    }
    config->set_scantype(SCAN_TYPE_CUSTOM);
    return request.perform()->scanid();
}

// Reads the area list with a second request while the first is still unsent. If that read fails,
// it prints its own error line and the exception leaves before a scan is posted. An empty list
// sends a critical scan without paths.
int CServiceAPI::startCriticalScan()
{
    CApiRequest<MsgArgsScanConfig, MsgArgsScanId> request(this, "Scan", "start");
    MsgScanConfig* config = request.args()->mutable_configuration();
    for (const std::string& path : getListString(0, "protection.av.critical.areas.list")) {
        config->add_scanpaths(path);
    }
    config->set_scantype(SCAN_TYPE_CRITICAL);
    return request.perform()->scanid();
}

int CServiceAPI::startFullScan()
{
    CApiRequest<MsgArgsScanConfig, MsgArgsScanId> request(this, "Scan", "start");
    MsgScanConfig* config = request.args()->mutable_configuration();
    config->add_scanpaths("/");
    config->set_scantype(SCAN_TYPE_FULL);
    return request.perform()->scanid();
}

namespace {

// Shared by the operations that differ only in their name. The result is not used, but perform()
// is what sends the request, waits for the answer and turns an error text from the service into an
// exception.
void scanAction(IServiceConnection* connection, const char* operation, int id)
{
    CApiRequest<MsgArgsScanId, MsgArgsNone> request(connection, "Scan", operation);
    request.args()->set_scanid(id);
    request.perform();
}

} // namespace

void CServiceAPI::cancelScan(int id) { scanAction(this, "cancel", id); }
void CServiceAPI::resumeScan(int id) { scanAction(this, "resume", id); }
void CServiceAPI::pauseScan(int id) { scanAction(this, "pause", id); }
void CServiceAPI::attachScan(int id) { scanAction(this, "attach", id); }
void CServiceAPI::detachScan(int id) { scanAction(this, "detach", id); }

json CServiceAPI::getScanConfig(int id)
{
    CApiRequest<MsgArgsScanId, MsgArgsScanConfig> request(this, "Scan", "config");
    request.args()->set_scanid(id);
    return scanConfigJson(request.perform()->configuration());
}

// The comparison is exact and case-sensitive. Other text, such as "day" or an empty string,
// selects the whole period instead of failing, so a misspelt period goes unnoticed by the caller.
int CServiceAPI::timespanOf(const std::string& period)
{
    if (period == "DAY") {
        return REPORT_TIMESPAN_DAY;
    }
    if (period == "WEEK") {
        return REPORT_TIMESPAN_WEEK;
    }
    if (period == "MONTH") {
        return REPORT_TIMESPAN_MONTH;
    }
    return REPORT_TIMESPAN_ALL;
}

// As with timespanOf, unknown text is no error; it gives 0. The numbers are sent as they stand, so
// they have to agree with what the service expects.
uint32_t CServiceAPI::quarantineFilterOf(const std::string& filter)
{
    if (filter == "EXCLUDED") {
        return 1;
    }
    if (filter == "QUARANTINED") {
        return 2;
    }
    return 0;
}

namespace {

json eventsOf(const MsgArgsReport& report)
{
    json events = json::array();
    for (const NtfEvent& event : report.events()) {
        // Starts as an object so that an event without properties shows {} and not null.
        json properties = json::object();
        for (const auto& property : event.properties()) {
            // JSON object keys are strings, so the numeric key 7 becomes "7". If a key occurs
            // twice, the later value replaces the earlier one.
            properties[std::to_string(property.key())] = property.value();
        }
        events.push_back(json{{"Id", event.id()},
                              {"Date", event.date()},
                              {"Name", event.name()},
                              {"SampleId", event.sampleid()},
                              {"Properties", properties}});
    }
    return events;
}

// The scan id comes as a pointer so that "no scan given" differs from scan 0, which would be sent
// like any other id. It is read before the request is posted and not kept, so the address of a
// caller's parameter is enough.
json performEvents(IServiceConnection* connection, int timespan, const int* scanId)
{
    CApiRequest<MsgArgsReportParameters, MsgArgsReport> request(connection, "Reports", "getEvents");
    request.args()->set_timespan(static_cast<ReportTimespan>(timespan));
    if (scanId != nullptr) {
        request.args()->set_scanid(*scanId);
    }
    return eventsOf(*request.perform());
}

} // namespace

json CServiceAPI::getEvents()
{
    return performEvents(this, REPORT_TIMESPAN_ALL, nullptr);
}

json CServiceAPI::getEvents(int scanId)
{
    return performEvents(this, REPORT_TIMESPAN_ALL, &scanId);
}

json CServiceAPI::getEvents(const std::string& period)
{
    return performEvents(this, timespanOf(period), nullptr);
}

void CServiceAPI::resetEvents()
{
    CApiRequest<MsgArgsNone, MsgArgsNone> request(this, "Reports", "resetEvents");
    request.perform();
}

// Builds two levels: one entry per record, each with its own array of categories. Both start as
// arrays, so an answer without records gives [] and a record without categories keeps an empty
// Statistics list.
json CServiceAPI::getUrlStatCounters(const std::string& period)
{
    CApiRequest<MsgArgsURLStatParameters, URLStatistics> request(this, "Reports", "getUrlStatCounters");
    request.args()->set_timespan(static_cast<ReportTimespan>(timespanOf(period)));
    json records = json::array();
    for (const URLRecord& record : request.perform()->records()) {
        json statistics = json::array();
        for (const URLCategory& category : record.statistics()) {
            statistics.push_back(json{{"Category", category.category()},
                                      {"Allowed", category.allowed()},
                                      {"Denied", category.denied()}});
        }
        records.push_back(json{{"Date", record.date()}, {"Statistics", statistics}});
    }
    return records;
}

json CServiceAPI::getStatCounters()
{
    CApiRequest<MsgArgsNone, MsgArgsStatCounters> request(this, "Reports", "getStatCounters");
    // Points into the answer, so the request has to stay in scope until the JSON has copied both
    // numbers.
    const MsgArgsStatCounters* counters = request.perform();
    return json{{"TotalScanned", counters->totalscanned()}, {"TotalDetected", counters->totaldetected()}};
}

json CServiceAPI::getEventsCount(const std::string& period)
{
    CApiRequest<MsgArgsReportParameters, MsgArgsEventsCount> request(this, "Reports", "getEventsCount");
    request.args()->set_timespan(static_cast<ReportTimespan>(timespanOf(period)));
    json counts = json::array();
    for (const EventsCount& count : request.perform()->eventscount()) {
        counts.push_back(json{{"EventType", count.eventtype()}, {"Count", count.count()}});
    }
    return counts;
}

namespace {

// Serves the listing and the query for one item alike, so getQuarantineItemInfo returns an array
// too. Size, Crc32 and Hash are lifted out of the nested discard info to the top level, where
// fillQuarantineItem looks for them.
json quarantineItemsOf(const MsgArgsQuarantineItemInfo& info)
{
    json items = json::array();
    for (const QuarantineInfo& item : info.items()) {
        items.push_back(json{{"Filename", item.filename()},
                             {"EntryDate", item.entrydate()},
                             {"OriginalPath", item.originalpath()},
                             {"MalwareType", item.malwaretype()},
                             {"MalwareSubType", item.malwaresubtype()},
                             {"MalwareId", item.malwareid()},
                             {"DetectionId", item.detectionid()},
                             {"RecommendedAction", item.recommendedaction()},
                             {"Excluded", item.excluded()},
                             {"Size", item.discardinfo().size()},
                             {"Crc32", item.discardinfo().crc32()},
                             {"Hash", item.discardinfo().hash()},
                             {"QuarantineId", item.quarantineid()}});
    }
    return items;
}

// Restore, delete and unRestore send the same message and differ only in the operation name. A
// wrongly typed figure in item throws while the message is filled, before the service hears of it.
void quarantineAction(IServiceConnection* connection, const char* operation, const std::string& name,
                      const json& item)
{
    CApiRequest<MsgArgsQuarantineItem, MsgArgsNone> request(connection, "Quarantine", operation);
    fillQuarantineItem(name, item, request.args());
    request.perform();
}

} // namespace

json CServiceAPI::getQuarantineItems(const std::string& filter)
{
    CApiRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo> request(this, "Quarantine", "getItems");
    request.args()->set_filter(quarantineFilterOf(filter));
    return quarantineItemsOf(*request.perform());
}

json CServiceAPI::getQuarantineItemInfo(const std::string& name, const json& item)
{
    CApiRequest<MsgArgsQuarantineItem, MsgArgsQuarantineItemInfo> request(this, "Quarantine", "getItemInfo");
    fillQuarantineItem(name, item, request.args());
    return quarantineItemsOf(*request.perform());
}

void CServiceAPI::restoreQuarantineItem(const std::string& name, const json& item)
{
    quarantineAction(this, "restoreItem", name, item);
}

void CServiceAPI::deleteQuarantineItem(const std::string& name, const json& item)
{
    quarantineAction(this, "deleteItem", name, item);
}

void CServiceAPI::unRestoreQuarantineItem(const std::string& name, const json& item)
{
    quarantineAction(this, "unRestoreItem", name, item);
}

uint32_t CServiceAPI::getQuarantineItemsCount(const std::string& filter)
{
    CApiRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineCount> request(this, "Quarantine", "getItemsCount");
    request.args()->set_filter(quarantineFilterOf(filter));
    return request.perform()->num();
}

void CServiceAPI::updateNow(bool force)
{
    CApiRequest<MsgArgsUpdateNow, MsgArgsNone> request(this, "Update", "updateNow");
    request.args()->set_force(force);
    request.perform();
}

json CServiceAPI::currentFilesInfo()
{
    CApiRequest<MsgArgsNone, MsgArgsSignatureFilesInfo> request(this, "Update", "currentFilesInfo");
    json files = json::array();
    for (const auto& info : request.perform()->infos()) {
        // An entry without a path shows its filename under the same key, so a reader of this JSON
        // cannot take the value for a full path.
        files.push_back(json{{"filepath", info.has_filepath() ? info.filepath() : info.filename()},
                             {"fileid", info.fileid()},
                             {"filedatetime", info.filedate()},
                             {"filehash", info.filehash()},
                             {"isfull", info.isfull()}});
    }
    return files;
}

// Reads the same keys that currentFilesInfo writes and sends all files in one request. Missing
// keys go out as defaults: {"filepath": "a.db"} also sends id 0, date 0, an empty hash and isfull
// false. An empty array still posts a request, with no files in it.
void CServiceAPI::updateSigFiles(const json& files)
{
    CApiRequest<MsgArgsSignatureFilesInfo, MsgArgsNone> request(this, "Update", "updateSigFiles");
    for (const json& file : files) {
        auto* info = request.args()->add_infos();
        info->set_filepath(file.value("filepath", std::string()));
        info->set_fileid(file.value("fileid", 0));
        info->set_filedate(file.value("filedatetime", int64_t{0}));
        info->set_filehash(file.value("filehash", std::string()));
        info->set_isfull(file.value("isfull", false));
    }
    request.perform();
}

json CServiceAPI::dumpCache()
{
    CApiRequest<MsgArgsNone, MsgArgsQivProxyContent> request(this, "Cache", "dumpCache");
    json items = json::array();
    for (const auto& item : request.perform()->items()) {
        // MalwareId sits in a nested message of the answer and is flattened to stand beside the
        // other fields.
        items.push_back(json{{"Filename", item.filename()},
                             {"Type", item.type()},
                             {"Fsize", item.fsize()},
                             {"Mtime", item.mtime()},
                             {"MalwareId", item.detinfo().malwareid()},
                             {"SigsVersion", item.sigsversion()}});
    }
    return items;
}

// The figure comes from the answer to the clear call itself; no second request asks for it.
uint64_t CServiceAPI::clearCache()
{
    CApiRequest<MsgArgsNone, MsgArgsCacheSize> request(this, "Cache", "clearCache");
    return request.perform()->value();
}

std::list<uint32_t> CServiceAPI::getPIDsList()
{
    CApiRequest<MsgArgsNone, MsgArgsPIDsList> request(this, "Diagnostic", "getPIDsList");
    const auto& pids = request.perform()->pidslist();
    return {pids.begin(), pids.end()};
}

// The service's number is passed on as it is; giving it a meaning is left to the caller.
int CServiceAPI::getConnectionStatus()
{
    CApiRequest<MsgArgsNone, MsgArgDiagnosticInfo> request(this, "Diagnostic", "getConnectionStatus");
    return request.perform()->networkstatus();
}

// Asks about a single module, but request and answer both carry lists. The result is an array that
// may hold no entry, so callers should not index it unchecked.
json CServiceAPI::getModuleStatus(const std::string& name)
{
    CApiRequest<MsgArgsModuleList, MsgArgsModuleStatus> request(this, "Diagnostic", "getModuleStatus");
    request.args()->add_modulename(name);
    json items = json::array();
    for (const ModuleStatusInfo& item : request.perform()->items()) {
        items.push_back(json{{"ModuleName", item.modulename()},
                             {"State", item.state()},
                             {"StatusCode", item.statuscode()},
                             {"ErrorMsg", item.errormsg()}});
    }
    return items;
}

// Waits for an answer like any other request, so perform() throws if the service gives none, even
// when it has begun to stop.
void CServiceAPI::forceShutdown()
{
    CApiRequest<MsgArgsNone, MsgArgsNone> request(this, "Diagnostic", "forceShutdown");
    request.perform();
}

// The id is taken from the service's answer; deleteTask, forceStartTask and getTaskConfig take
// such an id.
int CServiceAPI::addTask(const json& task)
{
    CApiRequest<MsgArgsSchedulerTaskConfig, MsgArgsTaskId> request(this, "Scheduler", "addTask");
    fillTask(task, request.args());
    return request.perform()->taskid();
}

void CServiceAPI::deleteTask(int id)
{
    CApiRequest<MsgArgsTaskId, MsgArgsNone> request(this, "Scheduler", "deleteTask");
    request.args()->set_taskid(id);
    request.perform();
}

void CServiceAPI::forceStartTask(int id)
{
    CApiRequest<MsgArgsTaskId, MsgArgsNone> request(this, "Scheduler", "forceStartTask");
    request.args()->set_taskid(id);
    request.perform();
}

// Gives only the ids; the details of each task need a getTaskConfig call of their own.
json CServiceAPI::listTasks()
{
    CApiRequest<MsgArgsNone, MsgArgsTaskIdList> request(this, "Scheduler", "listTasks");
    json ids = json::array();
    for (int id : request.perform()->taskid()) {
        ids.push_back(id);
    }
    return ids;
}

// Flattens the scheduler part and the options part of the answer into one object, under the key
// names fillTask reads.
json CServiceAPI::getTaskConfig(int id)
{
    CApiRequest<MsgArgsTaskId, MsgArgsSchedulerTaskConfig> request(this, "Scheduler", "taskConfig");
    request.args()->set_taskid(id);
    const MsgArgsSchedulerTaskConfig* task = request.perform();
    json result{{"TaskID", task->taskid()},
                {"TaskName", task->schedulerconfig().taskname()},
                {"Enabled", task->schedulerconfig().enabled()},
                {"Frequency", static_cast<int>(task->schedulerconfig().frequency())},
                {"Day", task->schedulerconfig().day()},
                {"Timespan", task->schedulerconfig().timespan()},
                {"TaskType", static_cast<int>(task->taskoptions().tasktype())}};
    // The key is left out for a task without scan options, so callers have to test for ScanOptions
    // before they read it.
    if (task->taskoptions().has_scanoptions()) {
        result["ScanOptions"] = scanConfigJson(task->taskoptions().scanoptions());
    }
    return result;
}

// There is no id parameter as in deleteTask: the id has to come in the JSON as TaskID, and
// fillTask leaves the field unset when it is missing.
void CServiceAPI::updateTaskConfig(const json& task)
{
    CApiRequest<MsgArgsSchedulerTaskConfig, MsgArgsNone> request(this, "Scheduler", "updateTaskConfig");
    fillTask(task, request.args());
    request.perform();
}

std::string CServiceAPI::getMUID()
{
    CApiRequest<MsgArgsNone, MsgArgsMuid> request(this, "SystemInfo", "getMUID");
    return request.perform()->muid();
}

// Sends all ids in one request. Each entry of the result carries its own DetectionId, so names
// should be matched by that and not by their position in the list passed in.
json CServiceAPI::getMalwareName(const std::list<uint32_t>& ids)
{
    CApiRequest<MsgArgMalwarenameRequest, MalwareInfo> request(this, "Qivapi", "getMalwareName");
    for (uint32_t id : ids) {
        request.args()->add_detectionid(id);
    }
    json names = json::array();
    for (const auto& item : request.perform()->items()) {
        names.push_back(json{{"DetectionId", item.detectionid()}, {"MalwareName", item.malwarename()}});
    }
    return names;
}

} // namespace hx::cmd
