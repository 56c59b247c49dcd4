// The separate signature library: loaded for one configuration only, it receives the signature
// records of item 0x01020029 as two properties.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstring>
#include <vector>

namespace {

// The name buffer has one byte more than this, which leaves room for a terminator after the
// longest name.
constexpr uint32_t kNameLimit = 4095;
// Byte 0 tells the single record from list records, byte 1 is first, the value starts at byte 2,
// and byte 6 is second.
constexpr uint32_t kRecordSize = 7;
constexpr uint32_t kPropertyGlobal = 2;
constexpr uint32_t kPropertyList = 10;

} // namespace

extern "C" {

// Any code other than 0 from the library becomes ZET_E_FAIL, so its own numbering does not reach
// the callers.
ZETRESULT RAS_ParseError(ZETRESULT code)
{
    return code == 0 ? ZET_OK : ZET_E_FAIL;
}

// The record must hold seven bytes. Byte 0 is not read here, since RAS_ConfigSignatures decides on
// it. The value is copied with memcpy because it starts at offset 2 and need not be aligned.
ZETRESULT RAS_ParseSysConfigSignatureData(const uint8_t* record, RAS_PROPERTY* property)
{
    if (record == nullptr || property == nullptr)
        return ZET_E_INVALID_PARAMETER;
    property->first = record[1];
    property->second = record[6];
    std::memcpy(&property->value, record + 2, sizeof property->value);
    return ZET_OK;
}

// The name comes from the configuration: only a bare file name is taken, so the library can
// only be one of the engine library folder's and never code a client points at elsewhere.
ZETRESULT RAS_Load(void* object, const DATAMNGR_API* dataManager, const char* folder, RAS_BINDING* binding)
{
    if (object == nullptr || dataManager == nullptr || dataManager->GetValue == nullptr || binding == nullptr)
        return ZET_E_INVALID_PARAMETER;
    char name[kNameLimit + 1] = {};
    uint32_t size = kNameLimit;
    const ZETRESULT r = dataManager->GetValue(object, COORD_ITEM_LIBRARY_NAME, name, &size);
    if (r != ZET_OK)
        return r;
    // At the limit of 4095 the terminator below lands in the last byte of the buffer. Sizes 0 and
    // 1 are refused as no usable name.
    if (size < 2 || size > kNameLimit)
        return ZET_W_UNKNOWN_TYPE;
    name[size] = 0;
    // A folder that is not null is refused just like a name with a slash, so loading goes on only
    // when the caller gives no folder.
    if (folder != nullptr || std::strchr(name, '/') != nullptr)
        return ZET_E_PLUGIN_UNUSABLE;
    binding->library = OSUtil_LoadLibraryExUTF8(name);
    if (binding->library == nullptr)
        return ZET_E_PLUGIN_UNUSABLE;
    binding->setProperty
        = reinterpret_cast<RAS_SetProperty_t>(OSUtil_GetProcAddress(binding->library, "ZETRAS_SetPropertyEngine"));
    // A library without this entry point is of no use, so it is unloaded at once and the caller
    // gets an empty binding back.
    if (binding->setProperty == nullptr) {
        RAS_UnLoad(binding);
        return ZET_E_PLUGIN_UNUSABLE;
    }
    return ZET_OK;
}

// Clearing both pointers makes a second call harmless and makes RAS_ConfigSignatures refuse the
// binding. The kind stays.
ZETRESULT RAS_UnLoad(RAS_BINDING* binding)
{
    if (binding == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (binding->library != nullptr)
        OSUtil_FreeLibrary(binding->library);
    binding->library = nullptr;
    binding->setProperty = nullptr;
    return ZET_OK;
}

ZETRESULT RAS_ConfigSignatures(void* object, const DATAMNGR_API* dataManager, const RAS_BINDING* binding)
{
    if (object == nullptr || dataManager == nullptr || binding == nullptr || binding->setProperty == nullptr
        || dataManager->FindFirstValue == nullptr || dataManager->GetCurrentValue == nullptr)
        return ZET_E_INVALID_PARAMETER;
    void* enumeration = nullptr;
    ZETRESULT r = dataManager->FindFirstValue(object, COORD_ITEM_SIGNATURE_RECORDS, &enumeration);
    if (r != ZET_OK) {
        if (enumeration != nullptr)
            dataManager->FindCloseValue(enumeration);
        // No records is a valid configuration: the library is simply handed none.
        return r == ZET_E_NOT_FOUND || r == ZET_W_NO_MORE_ITEMS ? ZET_OK : r;
    }
    // A record whose byte 0 is not 0 replaces this one, so the last such record wins. The others
    // collect in the list in the order of the configuration.
    RAS_PROPERTY global {};
    std::vector<RAS_PROPERTY> list;
    while (r == ZET_OK) {
        // Zeroed anew in each round, so a value shorter than seven bytes leaves zeros and not the
        // bytes of the record before it.
        uint8_t record[kRecordSize] = {};
        uint32_t size = kRecordSize;
        r = dataManager->GetCurrentValue(enumeration, nullptr, record, &size);
        if (r != ZET_OK)
            break;
        RAS_PROPERTY property;
        RAS_ParseSysConfigSignatureData(record, &property);
        if (record[0] != 0)
            global = property;
        else
            list.push_back(property);
        r = dataManager->FindNextValue(enumeration);
    }
    dataManager->FindCloseValue(enumeration);
    if (r != ZET_W_NO_MORE_ITEMS && r != ZET_E_NOT_FOUND)
        return r;
    r = ZET_OK;
    // The single record is sent only if its value is not 0, which also covers the case that none
    // was found.
    if (global.value != 0)
        r = RAS_ParseError(binding->setProperty(binding->kind, kPropertyGlobal, &global, sizeof global));
    // The whole list goes over in one call, with its size in bytes and not in records.
    if (!list.empty())
        r = RAS_ParseError(binding->setProperty(binding->kind, kPropertyList, list.data(),
            static_cast<uint32_t>(list.size() * sizeof(RAS_PROPERTY))));
    return r;
}

// The library is loaded for this one call and unloaded again whether or not the records were
// accepted. A failed RAS_Load leaves nothing to unload.
ZETRESULT RAS_SetSignatures(void* object, const DATAMNGR_API* dataManager, const char* folder, uint32_t kind)
{
    RAS_BINDING binding {};
    binding.kind = kind;
    ZETRESULT r = RAS_Load(object, dataManager, folder, &binding);
    if (r != ZET_OK)
        return r;
    r = RAS_ConfigSignatures(object, dataManager, &binding);
    RAS_UnLoad(&binding);
    return r;
}

// The kind is read first: a configuration without it ends here with the data manager's code,
// before any library is loaded.
ZETRESULT RAS_Update(void* object, const DATAMNGR_API* dataManager, const char* folder)
{
    if (dataManager == nullptr || dataManager->GetValue == nullptr)
        return ZET_E_INVALID_STATE;
    uint32_t kind = 0;
    uint32_t size = sizeof kind;
    const ZETRESULT r = dataManager->GetValue(object, COORD_ITEM_LIBRARY_KIND, &kind, &size);
    if (r != ZET_OK)
        return r;
    return RAS_SetSignatures(object, dataManager, folder, kind);
}

} // extern "C"
