// The process-wide state that the generations and the instances share.
#include "CoordInternal.h"

#include "ResultCodes.h"

extern "C" {

// Holds the plug-in control and lock object shared by the other files, and the dictionary helpers
// with which they keep their sets of 32-bit keys.
PLUGIN_CONTROL GLOBAL_pluginControl;
PSYNC_ELEMENT GLOBAL_sincObject;

int compareFunction(uint32_t a, uint32_t b, void*)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // extern "C"

bool coordTakeFirst(PDICTIONARY dictionary, uint32_t* key, uint32_t* value)
{
    PDICTIONARY_ENUM enumeration = nullptr;
    if (PFindFirstDictionary(dictionary, nullptr, &enumeration, key, value) != ZET_OK)
        return false;
    // The enumeration is closed before the entry is removed, so none is open while the dictionary
    // changes.
    PFindCloseDictionary(enumeration);
    uint32_t removed = 0;
    PRemoveDictionary(dictionary, *key, &removed);
    return true;
}

ZETRESULT coordInsert(PDICTIONARY dictionary, uint32_t key, uint32_t value)
{
    uint32_t previous = 0;
    const ZETRESULT r = PInsertDictionary(dictionary, key, value, &previous);
    // Inserting a key twice counts as success.
    return r == ZET_I_ALREADY_PRESENT ? ZET_OK : r;
}

void coordEmptyAndDestroy(PDICTIONARY dictionary)
{
    if (dictionary == nullptr)
        return;
    uint32_t key = 0;
    uint32_t value = 0;
    // Each pass removes one entry, so the loop ends with an empty dictionary.
    while (coordTakeFirst(dictionary, &key, &value)) {
    }
    PDestroyDictionary(dictionary);
}
