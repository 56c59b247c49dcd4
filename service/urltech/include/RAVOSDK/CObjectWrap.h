#pragma once

#include "RAVOSDK/CModule.h"
#include "RAVOSDK/CPtr.h"
#include "RAVOSDK/CheckError.h"
#include "RAVOSDK/IAVScanResult.h"
#include "RAVOSDK/IAVScanResultList.h"
#include "RAVOSDK/IAsyncContext.h"
#include "RAVOSDK/IClass.h"
#include "RAVOSDK/IEnvelope.h"
#include "RAVOSDK/IMain.h"
#include "RAVOSDK/IMessage.h"
#include "RAVOSDK/IRecipients.h"
#include "RAVOSDK/ISenderID.h"
#include "RAVOSDK/IUrlCatList.h"
#include "RAVOSDK/IUrlCat.h"

#include <cstdint>

namespace RAVOSDK {

// The implementation of each wrapped interface.
template <class Interface>
class CObjectWrap;

// What every wrapper of a library object holds: the object's handle, the module that made it
// (so the library stays loaded while any wrapper lives) and the count, changed only through
// the library's atomic functions. The last release closes the object.
template <class Interface, Entry Close>
class CObjectWrapBase : public Interface {
public:
    CObjectWrapBase(void* handle, CPtr<CModule> module) : _handle(handle), _module(std::move(module)) {}
    ~CObjectWrapBase() override
    {
        if (_handle != nullptr)
            _module->template entry<int32_t (*)(void*)>(Close)(_handle);
    }
    CObjectWrapBase(const CObjectWrapBase&) = delete;
    CObjectWrapBase& operator=(const CObjectWrapBase&) = delete;

    int64_t AddRef() override { return _module->template entry<int64_t (*)(int64_t*)>(Entry::RAVOAtomicIncrement)(&_count); }

    // The library's own object, for handing it back to the library.
    void* handle() const { return _handle; }
    int64_t Release() override
    {
        const int64_t count = _module->template entry<int64_t (*)(int64_t*)>(Entry::RAVOAtomicDecrement)(&_count);
        if (count == 0)
            delete this;
        return count;
    }

protected:
    template <class Function>
    Function entry(Entry name) const
    {
        return _module->template entry<Function>(name);
    }

    // A library string as an owned copy, the library's string freed; null stays null.
    ravostring take(char* text) const
    {
        if (text == nullptr)
            return ravostring();
        ravostring copy(entry<const char* (*)(const char*)>(Entry::csdkstring_getstring)(text));
        entry<int32_t (*)(char*)>(Entry::csdkstring_close)(text);
        return copy;
    }

    // A number the library's function answers for the object, unchecked.
    int32_t value(Entry name) const { return entry<int32_t (*)(void*)>(name)(_handle); }

    // A status result, the library's error raised for -1.
    int32_t checked(int32_t result) const
    {
        CheckError(*_module, result);
        return result;
    }

    // A handle the library returned, wrapped with one reference; null raises its error.
    template <class Wrapped>
    CPtr<Wrapped> wrap(void* handle) const
    {
        if (handle == nullptr)
            CheckError(*_module, -1);
        return CPtr<Wrapped>(new CObjectWrap<Wrapped>(handle, _module));
    }

    void* _handle;
    CPtr<CModule> _module;
    int64_t _count = 0;
};

template <>
class CObjectWrap<CModule> : public CModule {
public:
    CObjectWrap() = default;
    ~CObjectWrap() override;
    CObjectWrap(const CObjectWrap&) = delete;
    CObjectWrap& operator=(const CObjectWrap&) = delete;

    void Load(const std::string& path) override;
    int64_t AddRef() override;
    int64_t Release() override;

private:
    int64_t _count = 0;
};

template <>
class CObjectWrap<IUrlCat> : public CObjectWrapBase<IUrlCat, Entry::CSDKUrlCat_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    int32_t GetCategories(const uint16_t** ids, uint16_t* count) override;
    int32_t ContainsCategory(uint16_t id) override;
    uint32_t GetFlags() override;
    int32_t IsParent() override;
    int32_t IsParentWithChilds() override;
};

template <>
class CObjectWrap<IMain> : public CObjectWrapBase<IMain, Entry::CSDKMain_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    CPtr<IMessage> CreateMessage() override;
    CPtr<IClass> ClassifyMessage(IMessage* message, int32_t flag) override;
    CPtr<IAsyncContext> CreateAsyncContext() override;
    void SetGetHostByNameCallBack(GetHostByNameCallBack callback) override;
    ravostring GetVersion() override;
    CPtr<IUrlCat> ClassifyUrl(const char* url) override;
    int32_t LoadRozIzuCache(const char* path) override;
    CPtr<IUrlCatList> GetRozIzuCatList() override;
    CPtr<IUrlCatList> GetRozIzuCustomCatList() override;
    CPtr<IUrlCatList> GetRozIzuLocalCustomCatList() override;
};

template <>
class CObjectWrap<IUrlCatList> : public CObjectWrapBase<IUrlCatList, Entry::CSDKUrlCatList_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    uint32_t GetCount() override;
    bool GetAt(uint32_t position, int32_t* id, ravostring& name, ravostring& description) override;
    bool Get(uint32_t id, ravostring& name, ravostring& description) override;

private:
    // The two texts handed out as copies, both library strings freed; -1 is no entry.
    bool pair(int32_t result, char* name, char* description, ravostring& nameOut, ravostring& descriptionOut) const;
};

template <>
class CObjectWrap<IRecipients> : public CObjectWrapBase<IRecipients, Entry::CSDKRecipients_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    int32_t Add(const char* recipient) override;
    int32_t GetCount() override;
};

template <>
class CObjectWrap<IEnvelope> : public CObjectWrapBase<IEnvelope, Entry::CSDKEnvelope_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    CPtr<IRecipients> GetRecipients() override;
    int32_t SetMailfrom(const char* mailFrom) override;
    int32_t SetSenderIP(const char* senderIP) override;
    ravostring GetMailfrom() override;
    ravostring GetSenderIP() override;
};

template <>
class CObjectWrap<IMessage> : public CObjectWrapBase<IMessage, Entry::CSDKMessage_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    CPtr<IEnvelope> GetEnvelope() override;
    void SetSenderID(const char* senderID) override;
};

template <>
class CObjectWrap<IAVScanResult> : public CObjectWrapBase<IAVScanResult, Entry::CSDKAVScanResult_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    int32_t GetResult() override;
    int32_t GetDetectionAccuracy() override;
    int32_t GetDetectionType() override;
    ravostring GetDetectionName() override;
};

template <>
class CObjectWrap<IAVScanResultList> : public CObjectWrapBase<IAVScanResultList, Entry::CSDKAVScanResultList_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    int32_t GetCount() override;
    CPtr<IAVScanResult> GetAt(uint32_t index) override;
};

template <>
class CObjectWrap<ISenderID> : public CObjectWrapBase<ISenderID, Entry::CSDKSenderID_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    int32_t GetTotalSpam() override;
    int32_t GetTotalMessages() override;
    int32_t GetTotalSuspected() override;
    int32_t GetTotalBulk() override;
    int32_t GetTotalConfirmed() override;
    int32_t GetTotalVirus() override;
    int32_t GetTotalRecipients() override;
    const char* GetSenderID() override;
    int64_t GetTimer() override;
    int32_t GetThreshold() override;
};

template <>
class CObjectWrap<IClass> : public CObjectWrapBase<IClass, Entry::CSDKClass_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
    int32_t GetClass() override;
    int32_t GetMaliciousCategory() override;
    int32_t GetClassCustom() override;
    int32_t GetScore() override;
    int32_t GetScoreCustom() override;
    ravostring GetRules() override;
    int32_t GetLevel() override;
    int32_t GetTtd() override;
    ravostring GetRefId() override;
    int32_t GetVirusThreatLevel() override;
    int32_t GetFlags() override;
    CPtr<ISenderID> GetSenderID() override;
};

template <>
class CObjectWrap<IAsyncContext> : public CObjectWrapBase<IAsyncContext, Entry::CSDKAsyncContext_Close> {
public:
    using CObjectWrapBase::CObjectWrapBase;
};

} // namespace RAVOSDK
