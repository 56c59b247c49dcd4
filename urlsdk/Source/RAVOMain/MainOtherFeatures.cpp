// The main object's operations for the library's message, IP, rule and
// anti-virus features. None of those features is part of this build: what
// would produce a result fails as a disabled feature, the rest does nothing.

#include "Main.h"

namespace RAVOSDK {

namespace {

[[noreturn]] void NotAvailable()
{
    throw CLogicError("Feature not available", 1);
}

} // namespace

void CMain::AddMib(void*) {}

ravostring CMain::ClassifyIP(const char*)
{
    NotAvailable();
}

ravostring CMain::ClassifyIPEx(const char*, const char*, const char*)
{
    NotAvailable();
}

void CMain::ReportIP(const char*)
{
    NotAvailable();
}

void CMain::Report2Center() {}

void CMain::GetIpRepCacheDelta(ravostring&, ravostring&)
{
    NotAvailable();
}

CPtr<CMessage> CMain::CreateMessage()
{
    return MakeObject<CMessage>();
}

CPtr<CClassResult> CMain::ClassifyMessage(CMessage*, bool, const char*, const char*, int32_t, CAsyncContext*)
{
    NotAvailable();
}

void CMain::AddToCache(CClassResult*)
{
    NotAvailable();
}

CPtr<CMessage> CMain::ParseMessage(CMessage*)
{
    NotAvailable();
}

void CMain::SynchronizePatterns() {}

ravostring CMain::ValidateCustomRules(const char*)
{
    NotAvailable();
}

ravostring CMain::GetRulesList()
{
    NotAvailable();
}

void CMain::ReportFN(CMessage*, int32_t) {}
void CMain::ReportFP(CMessage*, int32_t) {}
void CMain::SaveCache(const char*) {}
void CMain::LoadCache(const char*) {}
void CMain::ClearCache() {}
void CMain::SendSample(CMessage*, CClassResult*) {}
void CMain::ReportStatisticCounters() {}

ravostring CMain::GetVXRuleDefinition(const char*)
{
    NotAvailable();
}

ravostring CMain::GetVXRulesDefinitionList()
{
    NotAvailable();
}

CPtr<CAVScanResultList> CMain::ClassifyObject(CHostStream*, const char*, bool)
{
    NotAvailable();
}

bool CMain::UpdateAVDefFile()
{
    return false;
}

ravostring CMain::GetAVSdkVersion()
{
    NotAvailable();
}

ravostring CMain::GetAVScanEngineVersion()
{
    NotAvailable();
}

ravostring CMain::GetAVDefFileVersion(int32_t)
{
    NotAvailable();
}

} // namespace RAVOSDK
