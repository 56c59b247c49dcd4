// The services' item dictionaries: item number -> an owned copy of the bytes, so settings given
// before a service exists can be applied when it is created.
#include "AnalysisSystem.h"

#include <cstring>
#include <initializer_list>

namespace zetas {
namespace {

// A dictionary value is a 32-bit word holding the address of an ItemValue. Zero means that there
// is no record and is ignored, so storeItem and removeItem can pass on whatever old value they got
// back.
void freeValue(uint32_t word)
{
    auto* value = reinterpret_cast<ItemValue*>(static_cast<uintptr_t>(word));
    if (value == nullptr)
        return;
    Pfree(value->data);
    Pfree(value);
}

// The values go first, because the dictionary holds only their addresses as words. The handle is
// then nulled, so a second call does nothing.
void destroy(PDICTIONARY* items)
{
    if (*items == nullptr)
        return;
    clearItems(*items);
    PDestroyDictionary(*items);
    *items = nullptr;
}

} // namespace

ZETRESULT storeItem(PDICTIONARY items, uint32_t item, const void* data, uint32_t size)
{
    if (items == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* value = static_cast<ItemValue*>(Pmalloc(sizeof(ItemValue)));
    // One byte is requested even for size 0, so a null copy means only that memory ran out.
    void* copy = Pmalloc(size == 0 ? 1 : size);
    if (value == nullptr || copy == nullptr) {
        Pfree(value);
        Pfree(copy);
        return ZET_E_NO_MEMORY;
    }
    // Null data is recorded with size 0, whatever size was given.
    if (size != 0 && data != nullptr)
        std::memcpy(copy, data, size);
    *value = ItemValue {copy, data == nullptr ? 0 : size};
    uint32_t old = 0;
    const ZETRESULT r = PInsertDictionary(items, item, word(value), &old);
    if (zetFailed(r)) {
        // The dictionary did not take the record, so it still belongs to this function.
        freeValue(word(value));
        return r;
    }
    freeValue(old);
    return r;
}

void removeItem(PDICTIONARY items, uint32_t item)
{
    uint32_t old = 0;
    if (items != nullptr && PRemoveDictionary(items, item, &old) == ZET_OK)
        freeValue(old);
}

void clearItems(PDICTIONARY items)
{
    if (items == nullptr)
        return;
    // Each pass starts again from the first entry and closes the enumeration before removing it,
    // so no walk is open while the dictionary changes.
    for (;;) {
        PDICTIONARY_ENUM walk = nullptr;
        uint32_t key = 0;
        uint32_t value = 0;
        if (PFindFirstDictionary(items, nullptr, &walk, &key, &value) != ZET_OK)
            return;
        PFindCloseDictionary(walk);
        removeItem(items, key);
    }
}

void createItemDictionaries(AnalysisSystem* s)
{
    for (PDICTIONARY* items : {&s->vaz_items, &s->lc_items, &s->ras_items}) {
        // A dictionary that cannot be created stays null, and storeItem then answers
        // ZET_E_INVALID_PARAMETER.
        if (*items == nullptr && PCreateDictionary(compareItems, nullptr, items) != ZET_OK)
            *items = nullptr;
    }
}

void destroyItemDictionaries(AnalysisSystem* s)
{
    destroy(&s->vaz_items);
    destroy(&s->lc_items);
    destroy(&s->ras_items);
}

} // namespace zetas
