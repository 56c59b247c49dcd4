#pragma once

#include "RAVOSDK/CModule.h"
#include "RAVOSDK/CPtr.h"
#include "RAVOSDK/IMain.h"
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
    void SetGetHostByNameCallBack(GetHostByNameCallBack callback) override;
    ravostring GetVersion() override;
    CPtr<IUrlCat> ClassifyUrl(const char* url) override;
    int32_t LoadRozIzuCache(const char* path) override;
};

} // namespace RAVOSDK
