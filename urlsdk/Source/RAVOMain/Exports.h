/*
 * Sets out the C interface through which a host drives the library: opaque object pointers go out,
 * and numbers, texts and further object pointers come back. Work starts from the CMain made by
 * CSDKMain_Create, which is passed to the classification, cache and reporting entries; their
 * results are then read through accessors and given up through the Close entry of their own type.
 * A guarded entry reports an exception through its failure value and leaves the details in the
 * calling thread's error record, where the CSDKException entries find them. C linkage makes each
 * function the same one whether it is declared in this namespace or defined at global scope.
 */
#pragma once

// The exported entries, declared for the files that define them (so a
// definition that drifts from its declaration fails to compile) and for the
// library's own tests. The host never includes this: it resolves the names
// at run time.

#include "AsyncContext.h"
#include "ErrorRecord.h"
#include "Main.h"
#include "OtherFeatures.h"
#include "UrlCat.h"

#include <cstdint>

namespace RAVOSDK {
extern "C" {
// Returns null when creation throws, with the reason in the thread's error record. A non-null
// result carries one reference that belongs to the caller and is given back with CSDKMain_Close.
CMain* CSDKMain_Create(const char* connectionString);
int32_t CSDKMain_Close(CMain* main);
void CSDKMain_SetGetHostByNameCallBack(CMain* main, drx::DRXGetHostByNameFunc resolver);
void CSDKMain_SetLogCallBack(CMain* main, SdkLogFunction sink);
// A char* result is a heap string owned by the caller, to be freed with csdkstring_close. Null
// means the call failed; a missing text arrives as an empty string instead.
char* CSDKMain_GetVersion(CMain* main);
// The three CSDKException entries read the record of the calling thread, so they must run on the
// thread that made the failing call. A guarded call that succeeds does not clear the record, so
// read it only after a failure value; otherwise it may describe an older error.
int32_t CSDKException_GetType();
int32_t CSDKException_GetErrorCode();
char* CSDKException_GetErrorDescription();
// Hands back the very pointer it was given, so the result adds nothing to free and lives as long
// as the argument.
const char* csdkstring_getstring(const char* text);
int32_t csdkstring_close(char* text);
// Returns 0 or the platform's error number. Calling it is optional, since the record is also
// created on first use, and calling it twice keeps the existing record.
int32_t CSDKThread_Attach();
int32_t CSDKThread_Detach();
int64_t RAVOAtomicIncrement(int64_t* counter);
int64_t RAVOAtomicDecrement(int64_t* counter);
int32_t CSDKMain_Authenticate(CMain* main);
// Each of the three output pointers may be null when the caller does not want that value.
int32_t CSDKMain_AuthenticateEx(CMain* main, const char* text, char** out1, char** out2, int32_t* value);
int32_t CSDKMain_GetCommStatus(CMain* main);
// Fails with 1, whereas CSDKMain_GetCommStatus fails with -1, so the two results cannot share one
// failure test.
int32_t CSDKMain_GetLastCommStatus(CMain* main);
char* CSDKMain_GetLastCommStatusWithDesc(CMain* main, int32_t* status);
int32_t CSDKMain_GetServices(CMain* main);
void CSDKMain_SetBackgroundConnectionStatus(CMain* main, int32_t flag);
char* CSDKMain_GetExSettings(CMain* main);
// Returns 1 and fills value for a known counter. For an unknown name or an exception it returns 0
// and leaves value as it was.
int32_t CSDKMain_GetCounterInt(CMain* main, const char* name, int32_t* value);
void CSDKMain_AddMib(CMain* main, void* mib);
CUrlCat* CSDKMain_ClassifyUrl(CMain* main, const char* url);
CUrlCat* CSDKMain_ClassifyUrlAsync(CMain* main, const char* url, CAsyncContext* context);
CUrlCat* CSDKMain_ClassifyUrlEx(CMain* main, const char* url, const char* second, const char* third,
                                CAsyncContext* context);
CUrlCat* CSDKMain_CustomClassifyUrl(CMain* main, const char* url);
int32_t CSDKMain_UrlFoundInCustomCat(CMain* main, const char* url, uint16_t id);
int32_t CSDKMain_LoadRozIzuCache(CMain* main, const char* path);
int32_t CSDKMain_SaveRozIzuCache(CMain* main, const char* path);
int32_t CSDKMain_SaveRozIzuCachePreloadedFormat(CMain* main, const char* path, int32_t number);
CUrlCatList* CSDKMain_GetRozIzuCatList(CMain* main);
CUrlCatList* CSDKMain_GetRozIzuCustomCatList(CMain* main);
CUrlCatList* CSDKMain_GetRozIzuLocalCustomCatList(CMain* main);
char* CSDKMain_ValidateLocalCustomCategories(CMain* main, const char* uri, const char* definitionUri);
// The statistics handle has the type CMain*, so the compiler cannot tell it from a main handle.
// The CSDKRozIzuStats entries below take it in that form, with a Close of their own.
CMain* CSDKMain_GetRozIzuStats(CMain* main);
int32_t CSDKRozIzuStats_GetCacheSize(CMain* stats);
int32_t CSDKRozIzuStats_GetTotalClassifyUrlRequests(CMain* stats);
int32_t CSDKRozIzuStats_GetTotalClassifyUrlCenterRequests(CMain* stats);
int32_t CSDKRozIzuStats_GetCenterRequestsQueueSize(CMain* stats);
int32_t CSDKRozIzuStats_GetCacheTotalHits(CMain* stats);
int32_t CSDKRozIzuStats_GetCacheTotalMisses(CMain* stats);
int32_t CSDKRozIzuStats_Close(CMain*);
CAsyncContext* CSDKAsyncContext_CreateAsyncContext();
void CSDKAsyncContext_SetOnFinishCallback(CAsyncContext* context, AsyncFinishCallback callback);
void CSDKAsyncContext_SetOnErrorCallback(CAsyncContext* context, AsyncErrorCallback callback);
void CSDKAsyncContext_SetData(CAsyncContext* context, void* data);
CUrlCat* CSDKAsyncContext_GetUrlCat(CAsyncContext* context);
CClassResult* CSDKAsyncContext_GetClass(CAsyncContext* context);
int32_t CSDKAsyncContext_Close(CAsyncContext* context);
int32_t CSDKUrlCat_GetCategories(CUrlCat* result, const uint16_t** ids, uint16_t* count);
int32_t CSDKUrlCat_ContainsCategory(CUrlCat* result, uint16_t id);
uint32_t CSDKUrlCat_GetFlags(CUrlCat* result);
uint32_t CSDKUrlCat_GetUrlCatFlags(CUrlCat* result);
int32_t CSDKUrlCat_IsParent(CUrlCat* result);
int32_t CSDKUrlCat_IsParentWithChilds(CUrlCat* result);
int32_t CSDKUrlCat_HaveChilds(CUrlCat* result);
int32_t CSDKUrlCat_HaveRules(CUrlCat* result);
char* CSDKUrlCat_GetCacheKey(CUrlCat* result);
char* CSDKUrlCat_GetUrl(CUrlCat*, uint8_t);
char* CSDKUrlCat_GetScheme(CUrlCat*);
char* CSDKUrlCat_GetUserName(CUrlCat*);
char* CSDKUrlCat_GetUserPwd(CUrlCat*);
char* CSDKUrlCat_GetHost(CUrlCat*, uint8_t);
char* CSDKUrlCat_GetPath(CUrlCat*, uint8_t);
char* CSDKUrlCat_GetQueryString(CUrlCat*);
char* CSDKUrlCat_GetAnchor(CUrlCat*);
int32_t CSDKUrlCat_GetPort(CUrlCat*);
int32_t CSDKUrlCat_IsIP(CUrlCat*);
int32_t CSDKUrlCat_GetHostTokens(CUrlCat*);
char* CSDKUrlCat_GetSubDomain(CUrlCat*);
char* CSDKUrlCat_GetFLD(CUrlCat*);
char* CSDKUrlCat_GetKey(CUrlCat*);
int32_t CSDKUrlCat_GetTLDTokens(CUrlCat*);
int32_t CSDKUrlCat_HasWWWPrefix(CUrlCat*);
int32_t CSDKUrlCat_IsDefaultTld(CUrlCat*);
char* CSDKUrlCat_GetKeyPath(const char* key);
char* CSDKUrlCat_GetKeySubDomain(uint32_t level, const char* key);
int32_t CSDKUrlCat_GetKeyPort(const char* key);
int32_t CSDKUrlCat_Close(CUrlCat* result);
uint32_t CSDKUrlCatList_GetCount(CUrlCatList* list);
int32_t CSDKUrlCatList_GetAt(CUrlCatList* list, uint32_t position, int32_t* id, char** name, char** description);
int32_t CSDKUrlCatList_Get(CUrlCatList* list, uint32_t id, char** name, char** description);
int32_t CSDKUrlCatList_Close(CUrlCatList* list);
CMessage* CSDKMain_CreateMessage(CMain* main);
// A shorter form of CSDKMain_ClassifyMessageEx: both texts are null, the value is 1 and there is
// no context. Any nonzero flag counts as true.
CClassResult* CSDKMain_ClassifyMessage(CMain* main, CMessage* message, int32_t flag);
CClassResult* CSDKMain_ClassifyMessageAsync(CMain* main, CMessage* message, int32_t flag, CAsyncContext* context);
CClassResult* CSDKMain_ClassifyMessageEx(CMain* main, CMessage* message, const char* text1, int32_t flag,
                                         const char* text2, int32_t value, CAsyncContext* context);
// The returned message carries its own reference and needs its own CSDKMessage_Close, besides the
// one for the message passed in.
CMessage* CSDKMain_ParseMessage(CMain* main, CMessage* message);
int32_t CSDKMain_AddToCache(CMain* main, CClassResult* result);
void CSDKMain_SynchronizePatterns(CMain* main);
char* CSDKMain_GetRulesList(CMain* main);
char* CSDKMain_GetVXRulesDefinitionList(CMain* main);
char* CSDKMain_GetVXRuleDefinition(CMain* main, const char* name);
char* CSDKMain_ValidateCustomRules(CMain* main, const char* rules);
void CSDKMain_SendOutboundSample(CMain* main, CMessage* message, CClassResult* result);
void CSDKMain_ReportStatisticCounters(CMain* main);
void CSDKMain_ReportFP(CMain* main, CMessage* message, int32_t value);
void CSDKMain_ReportFN(CMain* main, CMessage* message, int32_t value);
void CSDKMain_SaveCache(CMain* main, const char* path);
void CSDKMain_LoadCache(CMain* main, const char* path);
void CSDKMain_ClearCache(CMain* main);
char* CSDKMain_ClassifyIP(CMain* main, const char* address);
char* CSDKMain_ClassifyIPEx(CMain* main, const char* address, const char* second, const char* third);
int32_t CSDKMain_ReportIP(CMain* main, const char* address);
// Both parameters are read and written: each slot may hold a text on entry and receives a new heap
// string on success. The caller must keep its own copy of an incoming pointer, because the slot is
// overwritten without freeing the old text.
int32_t CSDKMain_GetIpRepCacheDelta(CMain* main, char** first, char** second);
CAVScanResultList* CSDKMain_ClassifyObject(CMain* main, CHostStream* stream, const char* name);
// Returns 1 on success and 0 both for an unsuccessful update and for an exception.
int32_t CSDKMain_UpdateAVDefFile(CMain* main);
char* CSDKMain_GetAVSdkVersion(CMain* main);
char* CSDKMain_GetAVScanEngineVersion(CMain* main);
char* CSDKMain_GetAVDefFileVersion(CMain* main, int32_t which);
int32_t CSDKMain_ReportMessage(CMain*, const char*);
int32_t CSDKMain_Log2Center(CMain*, const char*);
// The envelope comes with a reference of its own, so it must be closed separately from the
// message. The same holds for the recipients taken from an envelope.
CEnvelope* CSDKMessage_GetEnvelope(CMessage* message);
int32_t CSDKMessage_SetStream(CMessage* message, CHostStream* stream);
void CSDKMessage_SetSenderID(CMessage* message, const char* senderID);
CRecipients* CSDKEnvelope_GetRecipients(CEnvelope* envelope);
int32_t CSDKEnvelope_SetMailfrom(CEnvelope* envelope, const char* text);
int32_t CSDKEnvelope_SetSenderIP(CEnvelope* envelope, const char* text);
char* CSDKEnvelope_GetMailfrom(CEnvelope* envelope);
char* CSDKEnvelope_GetSenderIP(CEnvelope* envelope);
int32_t CSDKRecipients_Add(CRecipients* recipients, const char* text);
int32_t CSDKRecipients_GetCount(CRecipients* recipients);
CHostStream* CSDKStream_Create();
int32_t CSDKStream_SetContext(CHostStream* stream, void* value);
// The callbacks are passed as void*, so a function with the wrong signature compiles without
// complaint. The host has to match the signatures by hand.
int32_t CSDKStream_SetSeekCallback(CHostStream* stream, void* callback);
int32_t CSDKStream_SetGetSizeCallback(CHostStream* stream, void* callback);
int32_t CSDKStream_SetReadCallback(CHostStream* stream, void* callback);
char* CSDKClass_GetRules(CClassResult* result);
char* CSDKClass_GetRefId(CClassResult* result);
// A name that is null or not recognised gives an empty string, not null and not an error.
char* CSDKClass_GetSignature(CClassResult* result, const char* name);
int32_t CSDKClass_GetPhishingThreatLevel(CClassResult*);
CSenderID* CSDKClass_GetSenderID(CClassResult* result);
// Null here means that the result holds no scan list, and an error with code 1 is recorded to say
// so.
CAVScanResultList* CSDKClass_GetAVScanResultList(CClassResult* result);
int32_t CSDKSenderID_GetThreshold(CSenderID* sender);
// Unlike the char* results, this const text still belongs to the sender object. It must not go to
// csdkstring_close and must not be used after the object is gone.
const char* CSDKSenderID_GetSenderID(CSenderID* sender);
int64_t CSDKSenderID_GetTimer(CSenderID* sender);
int32_t CSDKAVScanResultList_GetCount(CAVScanResultList* list);
// An index at or past the count gives null without touching the error record.
CAVScanResult* CSDKAVScanResultList_GetAt(CAVScanResultList* list, uint32_t index);
int32_t CSDKAVScanResult_GetResult(CAVScanResult* result);
int32_t CSDKAVScanResult_GetDetectionAccuracy(CAVScanResult* result);
int32_t CSDKAVScanResult_GetDetectionType(CAVScanResult* result);
char* CSDKAVScanResult_GetDetectionName(CAVScanResult* result);
char* CSDKSignature_GetSignature(CSignature* signature);
int32_t CSDKClass_GetClass(CClassResult* result);
int32_t CSDKClass_GetClassCustom(CClassResult* result);
int32_t CSDKClass_GetScore(CClassResult* result);
int32_t CSDKClass_GetScoreCustom(CClassResult* result);
int32_t CSDKClass_GetLevel(CClassResult* result);
int32_t CSDKClass_GetTtd(CClassResult* result);
int32_t CSDKClass_GetMaliciousCategory(CClassResult* result);
int32_t CSDKClass_GetVirusThreatLevel(CClassResult* result);
int32_t CSDKClass_GetFlags(CClassResult* result);
int32_t CSDKSenderID_GetTotalSpam(CSenderID* sender);
int32_t CSDKSenderID_GetTotalMessages(CSenderID* sender);
int32_t CSDKSenderID_GetTotalSuspected(CSenderID* sender);
int32_t CSDKSenderID_GetTotalBulk(CSenderID* sender);
int32_t CSDKSenderID_GetTotalConfirmed(CSenderID* sender);
int32_t CSDKSenderID_GetTotalVirus(CSenderID* sender);
int32_t CSDKSenderID_GetTotalRecipients(CSenderID* sender);
// Each of these Close entries gives up one reference, accepts null and returns 0 in every case, so
// the result says nothing about whether the object still exists.
int32_t CSDKMessage_Close(CMessage* handle);
int32_t CSDKEnvelope_Close(CEnvelope* handle);
int32_t CSDKRecipients_Close(CRecipients* handle);
int32_t CSDKStream_Close(CHostStream* handle);
int32_t CSDKClass_Close(CClassResult* handle);
int32_t CSDKSenderID_Close(CSenderID* handle);
int32_t CSDKAVScanResult_Close(CAVScanResult* handle);
int32_t CSDKAVScanResultList_Close(CAVScanResultList* handle);
int32_t CSDKSignature_Close(CSignature* handle);
}
} // namespace RAVOSDK
