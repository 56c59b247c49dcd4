// Dictionary of 32-bit keys and values over the AVL tree; entries are {key, value} blocks.
#include "ResultCodes.h"
#include "zetalloc.h"

#include <cstdlib>

namespace {

// Each key owns one malloc'd Entry, whose address is the tree's item. PInsertDictionary allocates
// it and PRemoveDictionary frees it once the tree has given it back. Removal and lookup search
// with an Entry on the stack, which works because internalCompareFunction reads the key alone.
struct Entry {
    uint32_t key;
    uint32_t value;
};

constexpr uint32_t kFreeNodeCache = 10;

// The tests run in this order so that the mark is read only through pointers known not to be null.
bool validDictionary(const DICTIONARY* d)
{
    return d != nullptr && d->tree != nullptr && d->tree->dwMark == PAVL_TREE_MARK;
}

} // namespace

extern "C" {

// Two contexts are in play: the tree's is the DICTIONARY itself, handed over in PCreateDictionary,
// while the dictionary's is the caller's. The searched key is passed first and the node's second,
// so the caller's result keeps its sign.
int internalCompareFunction(PAVL_TREE tree, void* keyItem, void* nodeItem)
{
    // The context the information query would hand back, read directly: this runs
    // at every level of every search, and a copied record per call cost a third of it.
    auto* dictionary = static_cast<PDICTIONARY>(tree->compareContext);
    return dictionary->compare(
        static_cast<Entry*>(keyItem)->key, static_cast<Entry*>(nodeItem)->key, dictionary->compareContext);
}

int internalMatchFunction(void* item, void* context)
{
    auto* handle = static_cast<PDICTIONARY_ENUM>(context);
    // PFindFirstDictionary passes no config when there is no match function, so this branch is a
    // fallback.
    if (handle->match == nullptr)
        return -1;
    return handle->match(static_cast<Entry*>(item)->key, handle->matchContext);
}

// A null argument gives ZET_E_FAIL here, not the ZET_E_INVALID_PARAMETER of the other calls. The
// caller's pointer is written only on success.
ZETRESULT PCreateDictionary(PDICT_COMPARE compare, void* context, PDICTIONARY* dictionary)
{
    if (compare == nullptr || dictionary == nullptr)
        return ZET_E_FAIL;
    auto* d = static_cast<PDICTIONARY>(std::calloc(1, sizeof(DICTIONARY)));
    if (d == nullptr)
        return ZET_E_NO_MEMORY;
    // The comparison fields are filled before the tree is created, because the tree is given d as
    // its context.
    d->compare = compare;
    d->compareContext = context;
    d->tree = PCreateAvlTree(internalCompareFunction, kFreeNodeCache, d);
    if (d->tree == nullptr) {
        std::free(d);
        return ZET_E_FAIL;
    }
    *dictionary = d;
    return ZET_OK;
}

ZETRESULT PDestroyDictionary(PDICTIONARY dictionary)
{
    if (!validDictionary(dictionary))
        return ZET_E_INVALID_PARAMETER;
    // The tree goes first: its compare context points at the dictionary, which must therefore
    // outlive it. The handle is dead once this returns.
    PDestroyAvlTree(dictionary->tree);
    dictionary->tree = nullptr;
    std::free(dictionary);
    return ZET_OK;
}

// Inserts or overwrites. With key 5 holding 1, inserting 5 and 9 sets oldValue to 1, stores 9 in
// the existing entry and returns ZET_I_ALREADY_PRESENT. For a new key oldValue is left untouched.
ZETRESULT PInsertDictionary(PDICTIONARY dictionary, uint32_t key, uint32_t value, uint32_t* oldValue)
{
    if (!validDictionary(dictionary) || oldValue == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* entry = static_cast<Entry*>(std::malloc(sizeof(Entry)));
    if (entry == nullptr)
        return ZET_E_NO_MEMORY;
    *entry = {key, value};
    PAVL_TREE tree = dictionary->tree;
    // The section stays held until the old value has been swapped, so that no other holder of it
    // sees the entry between the search and the update.
    PEnterCriticalSection(tree->section);
    auto* stored = static_cast<Entry*>(PInsertAvlTreeInternal(tree, entry));
    ZETRESULT result = ZET_OK;
    if (stored == nullptr) {
        result = ZET_E_NO_MEMORY;
    } else if (stored != entry) {
        *oldValue = stored->value;
        stored->value = value;
        result = ZET_I_ALREADY_PRESENT;
    }
    PLeaveCriticalSection(tree->section);
    // The tree keeps the new entry only on ZET_OK. When the key was present or the insertion
    // failed, the block still belongs to this call.
    if (result != ZET_OK)
        std::free(entry);
    return result;
}

ZETRESULT PRemoveDictionary(PDICTIONARY dictionary, uint32_t key, uint32_t* value)
{
    if (!validDictionary(dictionary) || value == nullptr)
        return ZET_E_INVALID_PARAMETER;
    Entry probe = {key, 0};
    // The tree returns the stored item, not the probe, so the pointer freed below is the block
    // PInsertDictionary allocated.
    auto* entry = static_cast<Entry*>(PRemoveAvlTree(dictionary->tree, &probe));
    if (entry == nullptr)
        return ZET_E_NOT_FOUND;
    *value = entry->value;
    std::free(entry);
    return ZET_OK;
}

ZETRESULT PFindDictionary(PDICTIONARY dictionary, uint32_t key, uint32_t* value)
{
    if (!validDictionary(dictionary) || value == nullptr)
        return ZET_E_INVALID_PARAMETER;
    Entry probe = {key, 0};
    PAVL_TREE tree = dictionary->tree;
    PEnterCriticalSection(tree->section);
    auto* entry = static_cast<Entry*>(PLookupAvlTreeInternal(tree, &probe));
    // The value is copied while the section is held, since a later removal frees the entry. After
    // leaving, the pointer is only compared with null.
    if (entry != nullptr)
        *value = entry->value;
    PLeaveCriticalSection(tree->section);
    return entry != nullptr ? ZET_OK : ZET_E_NOT_FOUND;
}

BOOL PIsEmptyDictionary(PDICTIONARY dictionary)
{
    // A null or invalid dictionary counts as empty, so a true result does not prove that the
    // handle is usable.
    return !validDictionary(dictionary) || PIsEmptyAvlTree(dictionary->tree);
}

// The caller receives a handle only with ZET_OK and must then pass it to PFindCloseDictionary. On
// ZET_W_NO_MORE_ITEMS the handle has already been freed and there is nothing to close.
ZETRESULT PFindFirstDictionary(
    PDICTIONARY dictionary, const DICTIONARY_FILTER* filter, PDICTIONARY_ENUM* handle, uint32_t* key, uint32_t* value)
{
    if (!validDictionary(dictionary) || handle == nullptr || key == nullptr || value == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* h = static_cast<PDICTIONARY_ENUM>(std::calloc(1, sizeof(DICTIONARY_ENUM)));
    if (h == nullptr)
        return ZET_E_NO_MEMORY;
    // The filter's two fields are copied into the handle, so the caller's filter structure need
    // not outlive this call; whatever matchContext points to must.
    h->match = filter != nullptr ? filter->match : nullptr;
    h->matchContext = filter != nullptr ? filter->matchContext : nullptr;
    const AVL_SEARCH_CONFIG config
        = {sizeof(AVL_SEARCH_CONFIG), PAVL_SEARCH_MATCH, PAVL_IN_ORDER, internalMatchFunction, h, nullptr};
    PAVL_TREE tree = dictionary->tree;
    PEnterCriticalSection(tree->section);
    void* item = nullptr;
    const BOOL found = PFindFirstAvlTreeInternal(tree, h->match != nullptr ? &config : nullptr, &h->avlEnum, &item);
    if (found) {
        *key = static_cast<Entry*>(item)->key;
        *value = static_cast<Entry*>(item)->value;
    }
    PLeaveCriticalSection(tree->section);
    if (!found) {
        std::free(h);
        return ZET_W_NO_MORE_ITEMS;
    }
    *handle = h;
    return ZET_OK;
}

ZETRESULT PFindNextDictionary(PDICTIONARY_ENUM handle, uint32_t* key, uint32_t* value)
{
    if (handle == nullptr || key == nullptr || value == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // The tree is reached through the enumeration, so the dictionary must not be destroyed while a
    // handle is open.
    PAVL_TREE tree = handle->avlEnum->tree;
    PEnterCriticalSection(tree->section);
    void* item = nullptr;
    const BOOL found = PFindNextAvlTreeInternal2(handle->avlEnum, &item);
    if (found) {
        *key = static_cast<Entry*>(item)->key;
        *value = static_cast<Entry*>(item)->value;
    }
    PLeaveCriticalSection(tree->section);
    // Running out of items does not free the handle; the caller still has to close it.
    return found ? ZET_OK : ZET_W_NO_MORE_ITEMS;
}

ZETRESULT PFindCloseDictionary(PDICTIONARY_ENUM handle)
{
    if (handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // The tree's enumeration is closed first because its pointer is stored in the handle freed
    // next.
    PFindCloseAvlTree(handle->avlEnum);
    std::free(handle);
    return ZET_OK;
}

} // extern "C"
