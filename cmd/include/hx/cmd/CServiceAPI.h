#pragma once
// hx_cmd's one door to the service: a lazily made client connection and one typed method per
// service operation. Each method is one blocking request (up to ~10 s to connect on first use,
// then up to 30 s for the answer) and throws CApiException on any failure.

#include "hx/cmd/IServiceConnection.h"

#include <Tivor/ServiceAPIClient/IConnectionStateListener.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <vector>

namespace hx::cmd {

class CServiceAPI : public Tivor::ServiceAPI::IConnectionStateListener, public IServiceConnection {
public:
    static constexpr int ConnectPolls = 101;
    static constexpr int ConnectPollMicros = 100000;

    CServiceAPI() = default;
    ~CServiceAPI() override;
    CServiceAPI(const CServiceAPI&) = delete;
    CServiceAPI& operator=(const CServiceAPI&) = delete;

    void connect();
    Tivor::ServiceAPI::ServiceAPIClient* getConnection(bool wait) override;
    void disconnect();
    void onConnectionStateChange(const Tivor::ServiceAPI::ConnectionState& state) override;

    // Configuration (profile 0 to 5). A failed request first writes one error line.
    bool getBool(const int& profile, const std::string& key);
    bool setBool(const int& profile, const std::string& key, bool value);
    uint64_t getInt(const int& profile, const std::string& key);
    uint64_t setInt(const int& profile, const std::string& key, uint64_t value);
    std::vector<uint64_t> getListInt(const int& profile, const std::string& key);
    std::vector<uint64_t> setListInt(const int& profile, const std::string& key, const std::vector<uint64_t>& values);
    // Microseconds since 1970-01-01 UTC; the store keeps 100-ns ticks since 1582-10-15.
    int64_t getTimestamp(const int& profile, const std::string& key);
    int64_t setTimestamp(const int& profile, const std::string& key, int64_t timestamp);
    std::string getString(const int& profile, const std::string& key);
    std::string setString(const int& profile, const std::string& key, const std::string& value);
    std::vector<std::string> getListString(const int& profile, const std::string& key);
    std::vector<std::string> setListString(const int& profile, const std::string& key,
                                           const std::vector<std::string>& values);

    std::string getModulesLogLevel();
    std::string setModulesLogLevel(const std::string& config);
    void setNtfFilter(const std::list<std::string>& types);

    std::list<int> listScans();
    int startCustomScan(const std::string& path);
    int startCustomScan(const std::list<std::string>& paths);
    int startCriticalScan();
    int startFullScan();
    void cancelScan(int id);
    void resumeScan(int id);
    void pauseScan(int id);
    void attachScan(int id);
    void detachScan(int id);
    nlohmann::json getScanConfig(int id);

    // Periods "DAY", "WEEK", "MONTH"; any other text means everything.
    nlohmann::json getEvents();
    nlohmann::json getEvents(int scanId);
    nlohmann::json getEvents(const std::string& period);
    void resetEvents();
    nlohmann::json getUrlStatCounters(const std::string& period);
    nlohmann::json getStatCounters();
    nlohmann::json getEventsCount(const std::string& period);

    // Filters "EXCLUDED", "QUARANTINED"; any other text means all items.
    nlohmann::json getQuarantineItems(const std::string& filter);
    nlohmann::json getQuarantineItemInfo(const std::string& name, const nlohmann::json& item);
    void restoreQuarantineItem(const std::string& name, const nlohmann::json& item);
    void deleteQuarantineItem(const std::string& name, const nlohmann::json& item);
    void unRestoreQuarantineItem(const std::string& name, const nlohmann::json& item);
    uint32_t getQuarantineItemsCount(const std::string& filter);

    void updateNow(bool force);
    nlohmann::json currentFilesInfo();
    void updateSigFiles(const nlohmann::json& files);

    nlohmann::json dumpCache();
    uint64_t clearCache();

    std::list<uint32_t> getPIDsList();
    int getConnectionStatus();
    nlohmann::json getModuleStatus(const std::string& name);
    void forceShutdown();

    int addTask(const nlohmann::json& task);
    void deleteTask(int id);
    void forceStartTask(int id);
    nlohmann::json listTasks();
    nlohmann::json getTaskConfig(int id);
    void updateTaskConfig(const nlohmann::json& task);

    std::string getMUID();
    nlohmann::json getMalwareName(const std::list<uint32_t>& ids);

    static int timespanOf(const std::string& period);
    static uint32_t quarantineFilterOf(const std::string& filter);

private:
    Tivor::ServiceAPI::ServiceAPIClient* _client = nullptr;
    FILE* _logStream = nullptr;
    bool _connected = false;
};

} // namespace hx::cmd
