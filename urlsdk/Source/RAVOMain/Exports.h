#pragma once

// Declarations of the exported entries the library's own tests call in
// process. The host never includes this: it resolves the names at run time.

#include "AsyncContext.h"
#include "ErrorRecord.h"
#include "Main.h"
#include "OtherFeatures.h"
#include "UrlCat.h"

#include <cstdint>

extern "C" {
RAVOSDK::CMain* CSDKMain_Create(const char* connectionString);
int32_t CSDKMain_Close(RAVOSDK::CMain* main);
void CSDKMain_SetGetHostByNameCallBack(RAVOSDK::CMain* main, drx::DRXGetHostByNameFunc resolver);
void CSDKMain_SetLogCallBack(RAVOSDK::CMain* main, RAVOSDK::SdkLogFunction sink);
char* CSDKMain_GetVersion(RAVOSDK::CMain* main);
int32_t CSDKException_GetType();
int32_t CSDKException_GetErrorCode();
char* CSDKException_GetErrorDescription();
const char* csdkstring_getstring(const char* text);
int32_t csdkstring_close(char* text);
int32_t CSDKThread_Attach();
int32_t CSDKThread_Detach();
int64_t RAVOAtomicIncrement(int64_t* counter);
int64_t RAVOAtomicDecrement(int64_t* counter);
RAVOSDK::CUrlCat* CSDKMain_ClassifyUrl(RAVOSDK::CMain* main, const char* url);
RAVOSDK::CUrlCat* CSDKMain_ClassifyUrlAsync(RAVOSDK::CMain* main, const char* url, RAVOSDK::CAsyncContext* context);
RAVOSDK::CUrlCat* CSDKMain_ClassifyUrlEx(RAVOSDK::CMain* main, const char* url, const char* second, const char* third,
                                         RAVOSDK::CAsyncContext* context);
RAVOSDK::CUrlCat* CSDKMain_CustomClassifyUrl(RAVOSDK::CMain* main, const char* url);
int32_t CSDKMain_UrlFoundInCustomCat(RAVOSDK::CMain* main, const char* url, uint16_t id);
int32_t CSDKMain_LoadRozIzuCache(RAVOSDK::CMain* main, const char* path);
int32_t CSDKMain_SaveRozIzuCache(RAVOSDK::CMain* main, const char* path);
int32_t CSDKMain_SaveRozIzuCachePreloadedFormat(RAVOSDK::CMain* main, const char* path, int32_t number);
RAVOSDK::CUrlCatList* CSDKMain_GetRozIzuCatList(RAVOSDK::CMain* main);
RAVOSDK::CUrlCatList* CSDKMain_GetRozIzuCustomCatList(RAVOSDK::CMain* main);
RAVOSDK::CUrlCatList* CSDKMain_GetRozIzuLocalCustomCatList(RAVOSDK::CMain* main);
char* CSDKMain_ValidateLocalCustomCategories(RAVOSDK::CMain* main, const char* uri, const char* definitionUri);
RAVOSDK::CMain* CSDKMain_GetRozIzuStats(RAVOSDK::CMain* main);
int32_t CSDKRozIzuStats_GetCacheSize(RAVOSDK::CMain* stats);
int32_t CSDKRozIzuStats_GetTotalClassifyUrlRequests(RAVOSDK::CMain* stats);
int32_t CSDKRozIzuStats_GetCacheTotalHits(RAVOSDK::CMain* stats);
int32_t CSDKRozIzuStats_Close(RAVOSDK::CMain* stats);
int32_t CSDKMain_Authenticate(RAVOSDK::CMain* main);
int32_t CSDKMain_AuthenticateEx(RAVOSDK::CMain* main, const char* text, char** out1, char** out2, int32_t* value);
int32_t CSDKMain_GetCommStatus(RAVOSDK::CMain* main);
int32_t CSDKMain_GetLastCommStatus(RAVOSDK::CMain* main);
char* CSDKMain_GetLastCommStatusWithDesc(RAVOSDK::CMain* main, int32_t* status);
int32_t CSDKMain_GetServices(RAVOSDK::CMain* main);
void CSDKMain_SetBackgroundConnectionStatus(RAVOSDK::CMain* main, int32_t flag);
char* CSDKMain_GetExSettings(RAVOSDK::CMain* main);
int32_t CSDKMain_GetCounterInt(RAVOSDK::CMain* main, const char* name, int32_t* value);
RAVOSDK::CAsyncContext* CSDKAsyncContext_CreateAsyncContext();
void CSDKAsyncContext_SetOnFinishCallback(RAVOSDK::CAsyncContext* context, RAVOSDK::AsyncFinishCallback callback);
void CSDKAsyncContext_SetOnErrorCallback(RAVOSDK::CAsyncContext* context, RAVOSDK::AsyncErrorCallback callback);
void CSDKAsyncContext_SetData(RAVOSDK::CAsyncContext* context, void* data);
RAVOSDK::CUrlCat* CSDKAsyncContext_GetUrlCat(RAVOSDK::CAsyncContext* context);
RAVOSDK::CClassResult* CSDKAsyncContext_GetClass(RAVOSDK::CAsyncContext* context);
int32_t CSDKAsyncContext_Close(RAVOSDK::CAsyncContext* context);
int32_t CSDKUrlCat_GetCategories(RAVOSDK::CUrlCat* result, const uint16_t** ids, uint16_t* count);
int32_t CSDKUrlCat_ContainsCategory(RAVOSDK::CUrlCat* result, uint16_t id);
char* CSDKUrlCat_GetCacheKey(RAVOSDK::CUrlCat* result);
char* CSDKUrlCat_GetHost(RAVOSDK::CUrlCat* result, uint8_t normalised);
int32_t CSDKUrlCat_Close(RAVOSDK::CUrlCat* result);
uint32_t CSDKUrlCatList_GetCount(RAVOSDK::CUrlCatList* list);
int32_t CSDKUrlCatList_GetAt(RAVOSDK::CUrlCatList* list, uint32_t position, int32_t* id, char** name,
                             char** description);
int32_t CSDKUrlCatList_Get(RAVOSDK::CUrlCatList* list, uint32_t id, char** name, char** description);
int32_t CSDKUrlCatList_Close(RAVOSDK::CUrlCatList* list);
RAVOSDK::CMessage* CSDKMain_CreateMessage(RAVOSDK::CMain* main);
RAVOSDK::CClassResult* CSDKMain_ClassifyMessage(RAVOSDK::CMain* main, RAVOSDK::CMessage* message, int32_t flag);
int32_t CSDKMain_ReportMessage(RAVOSDK::CMain* main, const char* text);
char* CSDKMain_GetAVSdkVersion(RAVOSDK::CMain* main);
int32_t CSDKMain_UpdateAVDefFile(RAVOSDK::CMain* main);
RAVOSDK::CEnvelope* CSDKMessage_GetEnvelope(RAVOSDK::CMessage* message);
RAVOSDK::CRecipients* CSDKEnvelope_GetRecipients(RAVOSDK::CEnvelope* envelope);
int32_t CSDKEnvelope_SetMailfrom(RAVOSDK::CEnvelope* envelope, const char* text);
char* CSDKEnvelope_GetMailfrom(RAVOSDK::CEnvelope* envelope);
int32_t CSDKRecipients_Add(RAVOSDK::CRecipients* recipients, const char* text);
int32_t CSDKRecipients_GetCount(RAVOSDK::CRecipients* recipients);
RAVOSDK::CHostStream* CSDKStream_Create();
int32_t CSDKStream_SetContext(RAVOSDK::CHostStream* stream, void* value);
int32_t CSDKMessage_SetStream(RAVOSDK::CMessage* message, RAVOSDK::CHostStream* stream);
RAVOSDK::CAVScanResultList* CSDKClass_GetAVScanResultList(RAVOSDK::CClassResult* result);
int32_t CSDKMessage_Close(RAVOSDK::CMessage* handle);
int32_t CSDKEnvelope_Close(RAVOSDK::CEnvelope* handle);
int32_t CSDKRecipients_Close(RAVOSDK::CRecipients* handle);
int32_t CSDKStream_Close(RAVOSDK::CHostStream* handle);
int32_t CSDKClass_Close(RAVOSDK::CClassResult* handle);
int32_t CSDKSenderID_Close(RAVOSDK::CSenderID* handle);
int32_t CSDKAVScanResult_Close(RAVOSDK::CAVScanResult* handle);
int32_t CSDKAVScanResultList_Close(RAVOSDK::CAVScanResultList* handle);
int32_t CSDKSignature_Close(RAVOSDK::CSignature* handle);
}
