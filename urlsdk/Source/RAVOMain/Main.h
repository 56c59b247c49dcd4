#pragma once

// The library's main object: built with a connection string, it owns the
// session broker, the engines, the statistics server and the two background
// threads, and offers every operation the exported interface forwards to.

#include "AsyncContext.h"
#include "CustomCategoriesEngine.h"
#include "NetworkLimiter.h"
#include "OtherFeatures.h"
#include "RAVOException.h"
#include "RAVOObject.h"
#include "RAVOString.h"
#include "RozIzuEngine.h"
#include "SessionBroker.h"
#include "StatsCollector.h"
#include "StatsServer.h"
#include "UrlCat.h"
#include "drx/RefCount.h"
#include "drx/Socket.h"
#include "drx/Sync.h"
#include "drx/Thread.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

using SdkLogFunction = void (*)(int32_t level, const char* text);

// The host's log sink; process-wide, NULL at load.
extern SdkLogFunction g_sdk_log_function;
void VxEngineLogCallBack(int level, const char* text);

inline constexpr const char* kVersionText = "Brevant-Version-RAVOSDK=8.02.0001.4";

class CMain : public IObject {
public:
    CMain();
    ~CMain() override;

    virtual void Authenticate();
    virtual void AuthenticateEx(const char* text, ravostring& out1, ravostring& out2, int32_t& value);
    virtual int32_t GetCommStatus();
    virtual int32_t GetLastCommStatus();
    virtual int32_t GetLastCommStatus(ravostring& description);
    virtual void SetGetHostByNameCallBack(drx::DRXGetHostByNameFunc resolver);
    virtual void SetLogCallBack(SdkLogFunction sink);
    virtual void AddMib(void* mib);
    virtual bool GetCounter(const char* name, int32_t& value);
    virtual ravostring GetVersion();
    virtual ravostring ClassifyIP(const char* address);
    virtual ravostring ClassifyIPEx(const char* address, const char* second, const char* third);
    virtual ravostring GetExSettings();
    virtual void ReportIP(const char* address);
    virtual void Report2Center();
    virtual void GetIpRepCacheDelta(ravostring& first, ravostring& second);
    virtual int32_t GetServices();
    // GetServices less the services whose engine is not up.
    int32_t GetEnabledAndInitializedServices();
    virtual void SetBackgroundConnectionStatus(bool status);
    virtual CPtr<CUrlCat> ClassifyUrl(const char* url, const char* second, const char* third, CAsyncContext* context);
    virtual CPtr<CUrlCat> ClassifyUrlInternal(const char* url, const char* second, const char* third,
                                              CAsyncContext* context);
    virtual CPtr<CUrlCat> CustomClassifyUrl(const char* url);
    // On unless the connection string turns it off.
    static bool CentreCustomCategoriesEnabled(const CRozIzuSettings& rozIzu);
    virtual void SaveRozIzuCache(const char* path, bool preloaded, int32_t number);
    virtual void LoadRozIzuCache(const char* path);
    virtual CPtr<CUrlCatList> GetRozIzuCatList();
    virtual CPtr<CUrlCatList> GetRozIzuCustomCatList();
    virtual CPtr<CUrlCatList> GetRozIzuLocalCustomCatList();
    virtual ravostring ValidateLocalCustomCategories(const char* uri, const char* definitionUri);
    virtual CPtr<CMessage> CreateMessage();
    virtual CPtr<CClassResult> ClassifyMessage(CMessage* message, bool flag, const char* text1, const char* text2,
                                               int32_t value, CAsyncContext* context);
    virtual void AddToCache(CClassResult* result);
    virtual CPtr<CMessage> ParseMessage(CMessage* message);
    virtual void SynchronizePatterns();
    virtual ravostring ValidateCustomRules(const char* rules);
    virtual ravostring GetRulesList();
    virtual void ReportFN(CMessage* message, int32_t value);
    virtual void ReportFP(CMessage* message, int32_t value);
    virtual void SaveCache(const char* path);
    virtual void LoadCache(const char* path);
    virtual void ClearCache();
    virtual void SendSample(CMessage* message, CClassResult* result);
    virtual void ReportStatisticCounters();
    virtual ravostring GetVXRuleDefinition(const char* name);
    virtual ravostring GetVXRulesDefinitionList();
    virtual CPtr<CAVScanResultList> ClassifyObject(CHostStream* stream, const char* name, bool flag);
    virtual bool UpdateAVDefFile();
    virtual ravostring GetAVSdkVersion();
    virtual ravostring GetAVScanEngineVersion();
    virtual ravostring GetAVDefFileVersion(int32_t which);

    void Init(const char* connectionString);
    CStatsCollector& GetStatsCollector() { return m_statsCollector; }
    CSessionBroker& GetSessionBroker() { return m_broker; }

    // What tests check after Init: the threads it started.
    bool ServiceThreadsRunning() const { return m_serviceManagerThread && m_reportingThread; }

private:
    static unsigned int _ServiceManagerThread(void* main);
    static unsigned int _ReportingThread(void* main);
    void ServiceManagerThread();
    void ReportingThread();
    // One pass of the service manager; false only when the thread must end.
    bool DoRozIzuPeriodic(const CPtr<CSession>& session);
    void SyncRozIzuCache(const CPtr<CSession>& session);
    void RefreshLocalCustomCategories(const CPtr<CSession>& session);
    void RefreshDefinitionFile(const CPtr<CSession>& session);
    // Builds the counter registry on first use, from the services up then.
    void EnsureCountersRegistered();
    // True when the centre took the report; a refusal or a failed exchange
    // throws the session's error.
    bool SendStatisticsReport(const CPtr<CSession>& session);
    void StopThreads();

    drx::DRXGetHostByNameFunc m_resolver = nullptr;
    drx::DRXCriticalSection m_lock;
    CRefCount<drx::DRXThread> m_serviceManagerThread;
    CRefCount<drx::DRXThread> m_reportingThread;
    CRefCount<CStatsServer> m_statsServer;
    std::string m_sConnectionString;
    // Before the broker: its sessions send through it until they go.
    CNetworkLimiter m_networkLimiter;
    CSessionBroker m_broker;
    CRefCount<CRozIzuEngine> m_rozIzuEngine;
    CRefCount<CCustomCategoriesEngine> m_customCategoriesEngine;
    std::string m_sRozIzuSyncPoint;
    CStatsCollector m_statsCollector;
    DRXEvent m_tick{false, true};
};

// Builds, initialises and hands out a main object; Init's exceptions propagate
// after the half-built object is released.
void CreateMain(const char* connectionString, CPtr<CMain>& main);

} // namespace RAVOSDK
