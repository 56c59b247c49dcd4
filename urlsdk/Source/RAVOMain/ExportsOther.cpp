// Exported entries of the library's message, IP, rule and anti-virus
// features: the boundary's ownership rules and failure values over the main
// object's operations and the small objects of OtherFeatures.h.

#include "ExportGuard.h"
#include "Exports.h"
#include "Main.h"

using namespace RAVOSDK;

namespace {

// The type is deduced from the handle, so one body serves each RAVO_CLOSE line at the end of the
// file. T only needs a Release method.
template <class T>
int32_t Close(T* handle)
{
    if (handle)
        handle->Release();
    return 0;
}

// The caller receives a new reference to an object a holder keeps.
template <class T>
T* Shared(const CPtr<T>& held)
{
    // Copying the holder takes a second reference, and Detach gives that one away without
    // releasing it. With a count of 1 in the holder, the count is 2 afterwards: one for the holder
    // and one for the caller. Returning the raw pointer without the copy would let the caller's
    // Close drop the holder's reference.
    CPtr<T> copy = held;
    return copy.Detach();
}

} // namespace

RAVO_EXPORT CMessage* CSDKMain_CreateMessage(CMain* main)
{
    // CreateMessage returns a temporary holder that dies at the end of this statement. Detach
    // moves its reference to the caller first; without it the host would receive a pointer whose
    // reference is already released. The other entries that return objects from main follow the
    // same pattern.
    return Guarded<CMessage*>(nullptr, [&] { return main->CreateMessage().Detach(); });
}

RAVO_EXPORT CClassResult* CSDKMain_ClassifyMessage(CMain* main, CMessage* message, int32_t flag)
{
    return Guarded<CClassResult*>(nullptr, [&] {
        // The two nulls, the 1 and the last null stand in for the texts, value and context that
        // CSDKMain_ClassifyMessageEx lets the caller choose. A change to these defaults has to be
        // made in the asynchronous form as well.
        return main->ClassifyMessage(message, flag != 0, nullptr, nullptr, 1, nullptr).Detach();
    });
}

RAVO_EXPORT CClassResult* CSDKMain_ClassifyMessageAsync(CMain* main, CMessage* message, int32_t flag,
                                                        CAsyncContext* context)
{
    return Guarded<CClassResult*>(nullptr, [&] {
        // Differs from the plain form only in passing the context on. A null context makes exactly
        // the same call as CSDKMain_ClassifyMessage.
        return main->ClassifyMessage(message, flag != 0, nullptr, nullptr, 1, context).Detach();
    });
}

RAVO_EXPORT CClassResult* CSDKMain_ClassifyMessageEx(CMain* main, CMessage* message, const char* text1, int32_t flag,
                                                     const char* text2, int32_t value, CAsyncContext* context)
{
    return Guarded<CClassResult*>(nullptr, [&] {
        return main->ClassifyMessage(message, flag != 0, text1, text2, value, context).Detach();
    });
}

RAVO_EXPORT CMessage* CSDKMain_ParseMessage(CMain* main, CMessage* message)
{
    return Guarded<CMessage*>(nullptr, [&] { return main->ParseMessage(message).Detach(); });
}

RAVO_EXPORT int32_t CSDKMain_AddToCache(CMain* main, CClassResult* result)
{
    // The body returns 0 only after the call has come back normally; an exception skips that
    // return, and Guarded supplies -1. Entries whose operation has no result of its own use this
    // shape to report success.
    return Guarded<int32_t>(-1, [&] {
        main->AddToCache(result);
        return 0;
    });
}

RAVO_EXPORT void CSDKMain_SynchronizePatterns(CMain* main)
{
    GuardedVoid([&] { main->SynchronizePatterns(); });
}

RAVO_EXPORT char* CSDKMain_GetRulesList(CMain* main)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->GetRulesList()); });
}

RAVO_EXPORT char* CSDKMain_GetVXRulesDefinitionList(CMain* main)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->GetVXRulesDefinitionList()); });
}

RAVO_EXPORT char* CSDKMain_GetVXRuleDefinition(CMain* main, const char* name)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->GetVXRuleDefinition(name)); });
}

RAVO_EXPORT char* CSDKMain_ValidateCustomRules(CMain* main, const char* rules)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->ValidateCustomRules(rules)); });
}

RAVO_EXPORT void CSDKMain_SendOutboundSample(CMain* main, CMessage* message, CClassResult* result)
{
    GuardedVoid([&] {
        // The holder spans the whole SendSample call, so its reference is dropped only after the
        // call has returned or thrown.
        CPtr<CClassResult> held(result);
        main->SendSample(message, held.get());
    });
}

RAVO_EXPORT void CSDKMain_ReportStatisticCounters(CMain* main)
{
    // With no return value, a failure shows only in the thread's error record. Since success does
    // not clear that record, an old entry in it does not prove that this call failed.
    GuardedVoid([&] { main->ReportStatisticCounters(); });
}

RAVO_EXPORT void CSDKMain_ReportFP(CMain* main, CMessage* message, int32_t value)
{
    GuardedVoid([&] { main->ReportFP(message, value); });
}

RAVO_EXPORT void CSDKMain_ReportFN(CMain* main, CMessage* message, int32_t value)
{
    GuardedVoid([&] { main->ReportFN(message, value); });
}

RAVO_EXPORT void CSDKMain_SaveCache(CMain* main, const char* path)
{
    GuardedVoid([&] { main->SaveCache(path); });
}

RAVO_EXPORT void CSDKMain_LoadCache(CMain* main, const char* path)
{
    GuardedVoid([&] { main->LoadCache(path); });
}

RAVO_EXPORT void CSDKMain_ClearCache(CMain* main)
{
    GuardedVoid([&] { main->ClearCache(); });
}

RAVO_EXPORT char* CSDKMain_ClassifyIP(CMain* main, const char* address)
{
    // HandOut gives an empty string for an empty answer, so the host can take null to mean an
    // exception and look up the error record.
    return Guarded<char*>(nullptr, [&] { return HandOut(main->ClassifyIP(address)); });
}

RAVO_EXPORT char* CSDKMain_ClassifyIPEx(CMain* main, const char* address, const char* second, const char* third)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->ClassifyIPEx(address, second, third)); });
}

RAVO_EXPORT int32_t CSDKMain_ReportIP(CMain* main, const char* address)
{
    return Guarded<int32_t>(-1, [&] {
        main->ReportIP(address);
        return 0;
    });
}

// The caller keeps the texts it passed in; it receives new ones for both.
RAVO_EXPORT int32_t CSDKMain_GetIpRepCacheDelta(CMain* main, char** first, char** second)
{
    return Guarded<int32_t>(-1, [&] {
        // Both levels are checked: the slot itself may be null, or it may hold a null text, and
        // either counts as empty input. With first null and *second pointing to "abc", one starts
        // empty and two as "abc", and only *second is written at the end.
        ravostring one(first && *first ? *first : "");
        ravostring two(second && *second ? *second : "");
        // Works on the local copies, so an exception here leaves both of the caller's slots with
        // the pointers they came with.
        main->GetIpRepCacheDelta(one, two);
        if (first)
            *first = HandOut(std::move(one));
        if (second)
            *second = HandOut(std::move(two));
        return 0;
    });
}

RAVO_EXPORT CAVScanResultList* CSDKMain_ClassifyObject(CMain* main, CHostStream* stream, const char* name)
{
    return Guarded<CAVScanResultList*>(nullptr, [&] {
        // Keeps the stream in a holder until ClassifyObject has finished with it, also when that
        // call throws.
        CPtr<CHostStream> held(stream);
        return main->ClassifyObject(held.get(), name, false).Detach();
    });
}

RAVO_EXPORT int32_t CSDKMain_UpdateAVDefFile(CMain* main)
{
    // The failure value equals the answer for false, so only the error record can tell an
    // exception from an update that reported no success.
    return Guarded<int32_t>(0, [&] { return main->UpdateAVDefFile() ? 1 : 0; });
}

RAVO_EXPORT char* CSDKMain_GetAVSdkVersion(CMain* main)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->GetAVSdkVersion()); });
}

RAVO_EXPORT char* CSDKMain_GetAVScanEngineVersion(CMain* main)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->GetAVScanEngineVersion()); });
}

RAVO_EXPORT char* CSDKMain_GetAVDefFileVersion(CMain* main, int32_t which)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->GetAVDefFileVersion(which)); });
}

RAVO_EXPORT int32_t CSDKMain_ReportMessage(CMain*, const char*)
{
    return 0;
}

RAVO_EXPORT int32_t CSDKMain_Log2Center(CMain*, const char*)
{
    return 0;
}

RAVO_EXPORT CEnvelope* CSDKMessage_GetEnvelope(CMessage* message)
{
    // The message keeps its own reference to the envelope. Changes made through the returned
    // pointer therefore reach the same envelope the message uses, and closing that pointer does
    // not take it away from the message.
    return Shared(message->m_envelope);
}

RAVO_EXPORT int32_t CSDKMessage_SetStream(CMessage* message, CHostStream* stream)
{
    return Guarded<int32_t>(-1, [&] {
        message->m_stream = stream;
        return 0;
    });
}

RAVO_EXPORT void CSDKMessage_SetSenderID(CMessage* message, const char* senderID)
{
    // A null text is stored as an empty one, so passing null clears the sender ID. The envelope
    // setters and CSDKRecipients_Add replace null in the same way.
    GuardedVoid([&] { message->m_sSenderID = senderID ? senderID : ""; });
}

RAVO_EXPORT CRecipients* CSDKEnvelope_GetRecipients(CEnvelope* envelope)
{
    return Shared(envelope->m_recipients);
}

RAVO_EXPORT int32_t CSDKEnvelope_SetMailfrom(CEnvelope* envelope, const char* text)
{
    return Guarded<int32_t>(-1, [&] {
        envelope->m_sMailfrom = text ? text : "";
        return 0;
    });
}

RAVO_EXPORT int32_t CSDKEnvelope_SetSenderIP(CEnvelope* envelope, const char* text)
{
    return Guarded<int32_t>(-1, [&] {
        envelope->m_sSenderIP = text ? text : "";
        return 0;
    });
}

RAVO_EXPORT char* CSDKEnvelope_GetMailfrom(CEnvelope* envelope)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(envelope->m_sMailfrom); });
}

RAVO_EXPORT char* CSDKEnvelope_GetSenderIP(CEnvelope* envelope)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(envelope->m_sSenderIP); });
}

RAVO_EXPORT int32_t CSDKRecipients_Add(CRecipients* recipients, const char* text)
{
    return Guarded<int32_t>(-1, [&] {
        // A null text still adds an entry, an empty one: after adding "a" and then null, the count
        // is 2. Nothing here looks for duplicates, so the same text added twice is also counted
        // twice.
        recipients->m_recipients.emplace_back(text ? text : "");
        return 0;
    });
}

RAVO_EXPORT int32_t CSDKRecipients_GetCount(CRecipients* recipients)
{
    return static_cast<int32_t>(recipients->m_recipients.size());
}

RAVO_EXPORT CHostStream* CSDKStream_Create()
{
    return Guarded<CHostStream*>(nullptr, [] { return MakeObject<CHostStream>().Detach(); });
}

RAVO_EXPORT int32_t CSDKStream_SetContext(CHostStream* stream, void* value)
{
    // Only the pointer value is stored. Whatever it points to stays the host's, and must remain
    // valid for as long as the stream may use it.
    stream->m_pContext = value;
    return 0;
}

RAVO_EXPORT int32_t CSDKStream_SetSeekCallback(CHostStream* stream, void* callback)
{
    // Stored untyped, as are the size and read callbacks; the code that later calls it must cast
    // it back to the signature the host really used.
    stream->m_pSeek = callback;
    return 0;
}

RAVO_EXPORT int32_t CSDKStream_SetGetSizeCallback(CHostStream* stream, void* callback)
{
    stream->m_pGetSize = callback;
    return 0;
}

RAVO_EXPORT int32_t CSDKStream_SetReadCallback(CHostStream* stream, void* callback)
{
    stream->m_pRead = callback;
    return 0;
}

// Pastes the name into an exported function that reads one fixed slot: RAVO_CLASS_VALUE(GetScore,
// 2) becomes CSDKClass_GetScore, which returns m_nValues[2]. The index is not checked, so it must
// lie within the array.
#define RAVO_CLASS_VALUE(name, index)                                                                                \
    RAVO_EXPORT int32_t CSDKClass_##name(CClassResult* result) { return result->m_nValues[index]; }

// These numbers are a contract with the code that fills m_nValues. Reordering the slots on one
// side only still compiles, but the accessors would then return each other's values.
RAVO_CLASS_VALUE(GetClass, 0)
RAVO_CLASS_VALUE(GetClassCustom, 1)
RAVO_CLASS_VALUE(GetScore, 2)
RAVO_CLASS_VALUE(GetScoreCustom, 3)
RAVO_CLASS_VALUE(GetLevel, 4)
RAVO_CLASS_VALUE(GetTtd, 5)
RAVO_CLASS_VALUE(GetMaliciousCategory, 6)
RAVO_CLASS_VALUE(GetVirusThreatLevel, 7)
RAVO_CLASS_VALUE(GetFlags, 8)

RAVO_EXPORT char* CSDKClass_GetRules(CClassResult* result)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(result->m_sRules); });
}

RAVO_EXPORT char* CSDKClass_GetRefId(CClassResult* result)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(result->m_sRefId); });
}

RAVO_EXPORT char* CSDKClass_GetSignature(CClassResult* result, const char* name)
{
    return Guarded<char*>(nullptr, [&] {
        // The null test has to come first, because building a std::string from a null pointer is
        // undefined. The comparison is exact and case-sensitive.
        bool internal = name && std::string(name) == "velk-internal";
        // Any other name, such as "abc", gets an empty heap string, which the caller must free
        // like a real signature.
        return HandOut(internal ? result->m_sSignature : std::string());
    });
}

RAVO_EXPORT int32_t CSDKClass_GetPhishingThreatLevel(CClassResult*)
{
    return 0;
}

RAVO_EXPORT CSenderID* CSDKClass_GetSenderID(CClassResult* result)
{
    return Shared(result->m_senderID);
}

RAVO_EXPORT CAVScanResultList* CSDKClass_GetAVScanResultList(CClassResult* result)
{
    // An absent list is reported as an error of its own, so that the host finds a reason for the
    // null. No exception is involved, so the record is written directly instead of through
    // Guarded.
    if (!result->m_avResults) {
        SetErrorParams(CGeneralError::kType, 1, ravostring("Failed to get AV scan results"));
        return nullptr;
    }
    return Shared(result->m_avResults);
}

// Works like RAVO_CLASS_VALUE, but over the sender's m_nTotals: GetTotalBulk reads slot 3. Here
// too the index is not checked.
#define RAVO_SENDER_TOTAL(name, index)                                                                               \
    RAVO_EXPORT int32_t CSDKSenderID_##name(CSenderID* sender) { return sender->m_nTotals[index]; }

// The slot order has to agree with the code that fills m_nTotals. Note that spam comes before the
// overall message count.
RAVO_SENDER_TOTAL(GetTotalSpam, 0)
RAVO_SENDER_TOTAL(GetTotalMessages, 1)
RAVO_SENDER_TOTAL(GetTotalSuspected, 2)
RAVO_SENDER_TOTAL(GetTotalBulk, 3)
RAVO_SENDER_TOTAL(GetTotalConfirmed, 4)
RAVO_SENDER_TOTAL(GetTotalVirus, 5)
RAVO_SENDER_TOTAL(GetTotalRecipients, 6)

RAVO_EXPORT int32_t CSDKSenderID_GetThreshold(CSenderID* sender)
{
    return sender->m_nThreshold;
}

RAVO_EXPORT const char* CSDKSenderID_GetSenderID(CSenderID* sender)
{
    // Lends out the object's own buffer instead of a copy. The pointer stays valid only while the
    // sender object lives and its text is unchanged, so a host that needs the text longer must
    // copy it before CSDKSenderID_Close.
    return sender->m_sSenderID.c_str();
}

RAVO_EXPORT int64_t CSDKSenderID_GetTimer(CSenderID* sender)
{
    return sender->m_nTimer;
}

RAVO_EXPORT int32_t CSDKAVScanResultList_GetCount(CAVScanResultList* list)
{
    return static_cast<int32_t>(list->m_results.size());
}

// The element with a reference of its own for the caller.
RAVO_EXPORT CAVScanResult* CSDKAVScanResultList_GetAt(CAVScanResultList* list, uint32_t index)
{
    // The index is unsigned, so one comparison covers both ends: with three results, 0 to 2 are
    // valid, while 3 gives null, and so does a -1 passed by the host, which arrives as a huge
    // number. An empty list gives null for every index.
    return index < list->m_results.size() ? Shared(list->m_results[index]) : nullptr;
}

RAVO_EXPORT int32_t CSDKAVScanResult_GetResult(CAVScanResult* result)
{
    return result->m_nResult;
}

RAVO_EXPORT int32_t CSDKAVScanResult_GetDetectionAccuracy(CAVScanResult* result)
{
    return result->m_nAccuracy;
}

RAVO_EXPORT int32_t CSDKAVScanResult_GetDetectionType(CAVScanResult* result)
{
    return result->m_nType;
}

RAVO_EXPORT char* CSDKAVScanResult_GetDetectionName(CAVScanResult* result)
{
    // Copying the name can throw when memory runs out, hence the guard, which the plain number
    // accessors above do without.
    return Guarded<char*>(nullptr, [&] { return HandOut(result->m_sName); });
}

RAVO_EXPORT char* CSDKSignature_GetSignature(CSignature* signature)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(signature->m_sSignature); });
}

// Builds the exported name from the family and fixes the handle type, which C linkage needs since
// a template cannot have it. All the work is left to Close above.
#define RAVO_CLOSE(family, type)                                                                                     \
    RAVO_EXPORT int32_t CSDK##family##_Close(type* handle) { return Close(handle); }

// An object type that is handed to the host needs a line here, or the host has no way to give its
// reference back. Closing a parent releases only the parent's reference: an envelope fetched from
// a message stays alive until it is closed itself.
RAVO_CLOSE(Message, CMessage)
RAVO_CLOSE(Envelope, CEnvelope)
RAVO_CLOSE(Recipients, CRecipients)
RAVO_CLOSE(Stream, CHostStream)
RAVO_CLOSE(Class, CClassResult)
RAVO_CLOSE(SenderID, CSenderID)
RAVO_CLOSE(AVScanResult, CAVScanResult)
RAVO_CLOSE(AVScanResultList, CAVScanResultList)
RAVO_CLOSE(Signature, CSignature)
