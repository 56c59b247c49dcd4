// The coordinator's own records and the calls between its parts. Parts that later work
// fills in (signature files, system configuration) are declared here with their final
// signatures; their present bodies are stand-ins in their own files.
#ifndef ZETCOORD_COORD_INTERNAL_H
#define ZETCOORD_COORD_INTERNAL_H

#include "zetcoord.h"

#include <cstdint>
#include <string>
#include <vector>

#define ZETCOORD_INTERNAL extern "C" __attribute__((visibility("default")))

// One functional layer of a coordinator instance.
struct FUNCTIONAL_SLOT {
    void* handle;
    int32_t layerItem;
    uint32_t subsystemBit;
    uint32_t configurable;
    uint32_t references;
    ZETRESULT (*Initialize)(void** handle);
    ZETRESULT (*Finalize)(void* handle);
    ZETRESULT (*SetConfig)(void* handle, int32_t item, const void* value, uint32_t size);
    ZETRESULT (*Update)(void* handle, uint32_t magic, const void* data, uint32_t size, uint32_t reserved);
    ZETRESULT (*FreeFunctionality)(
        void* handle, uint32_t magic, const void* loader, uint32_t reserved1, uint32_t reserved2);
};

// One coordinator instance; zero-filled at creation.
struct COORD_CLID {
    uint32_t configured[6];
    uint32_t subsystemMask;
    FUNCTIONAL_SLOT slots[COORD_LAYER_SLOTS];
    PDICTIONARY sysConfigObjects;
    uint32_t lastResult;
    uint32_t reloaded[2];
    char* baseFolder;
    uint32_t failingCount;
    uint32_t failingCapacity;
    uint32_t* failingMagics;
    PDICTIONARY updateTracking;
    PDICTIONARY registeredGenerations;
};

struct PLUGIN_CONTROL {
    uint32_t instanceCount;
    PDICTIONARY instances;
    PELOAD_NODE* newest;
};

// The process's generations and instances; the coordinator's lock, made by its first
// instance, guards them.
ZETCOORD_INTERNAL PLUGIN_CONTROL GLOBAL_pluginControl;
ZETCOORD_INTERNAL PSYNC_ELEMENT GLOBAL_sincObject;
// Serialises instance creation, subsystem addition and the lock's creation.
ZETCOORD_INTERNAL CRITICAL_SECTION GLOBAL_csInitialize;
ZETCOORD_INTERNAL void* GLOBAL_hModule;

// Configuration items the coordinator reads or interprets itself.
constexpr uint32_t COORD_ITEM_PRODUCT_ID = 0x01020021;
constexpr uint32_t COORD_ITEM_LIBRARY_KIND = 0x01020027;
constexpr uint32_t COORD_ITEM_SIGNATURE_RECORDS = 0x01020029;
constexpr uint32_t COORD_ITEM_PLUGIN_MODULES = 0x0102002A;
constexpr uint32_t COORD_ITEM_SIGNATURE_SETS = 0x0102002B;
constexpr uint32_t COORD_ITEM_LIBRARY_FLAG = 0x0102002C;
constexpr uint32_t COORD_ITEM_LOADED_FILES = 0x01020031;
constexpr uint32_t COORD_ITEM_LIBRARY_NAME = 0x0102003B;
constexpr uint32_t COORD_ITEM_ACCESS_LEVEL = 0x99000008;

// The coordinator's lock with writers served first (CoordLock.cpp); false when there is no lock
// yet (before the first instance made it), and then there is nothing to release.
ZETCOORD_INTERNAL bool coordAcquireShared();
ZETCOORD_INTERNAL bool coordAcquireExclusive();
ZETCOORD_INTERNAL void coordReleaseShared();
ZETCOORD_INTERNAL void coordReleaseExclusive();

// Holds of the coordinator's lock; before the first instance made it there is nothing to hold.
struct CoordSharedHold {
    CoordSharedHold()
        : held_(coordAcquireShared())
    {
    }
    ~CoordSharedHold()
    {
        if (held_)
            coordReleaseShared();
    }
    CoordSharedHold(const CoordSharedHold&) = delete;
    CoordSharedHold& operator=(const CoordSharedHold&) = delete;

private:
    bool held_;
};

struct CoordExclusiveHold {
    CoordExclusiveHold()
        : held_(coordAcquireExclusive())
    {
    }
    ~CoordExclusiveHold()
    {
        if (held_)
            coordReleaseExclusive();
    }
    CoordExclusiveHold(const CoordExclusiveHold&) = delete;
    CoordExclusiveHold& operator=(const CoordExclusiveHold&) = delete;

private:
    bool held_;
};

// Keys of the coordinator's dictionaries are compared as unsigned addresses or numbers.
ZETCOORD_INTERNAL int compareFunction(uint32_t a, uint32_t b, void* context);

// Removes and returns the entry with the smallest key; false when the dictionary is empty.
bool coordTakeFirst(PDICTIONARY dictionary, uint32_t* key, uint32_t* value);

// Empties and destroys a dictionary whose values the caller does not own.
void coordEmptyAndDestroy(PDICTIONARY dictionary);

// Inserts or replaces one entry; success whether or not the key was there.
ZETRESULT coordInsert(PDICTIONARY dictionary, uint32_t key, uint32_t value);

// An empty module table, and one image offered to it: loaded, selected, then kept or released.
ZETRESULT coordCreateTable(PLUGIN_TABLE** table);
ZETRESULT coordOfferImage(COORD_CLID* instance, PELOAD_CONTEXT* loader, const PLUG_IMAGE* image,
    const uint32_t* typesToSkip, const char* names, PLUGIN_TABLE* table);

// The signature sets item 0x0102002B lists in the instance's object of a generation; fails
// only when there is no object or the enumeration cannot start.
ZETRESULT coordSignatureSets(COORD_CLID* instance, PELOAD_NODE* generation, std::vector<uint32_t>* magics);

// The file of a magic that a generation reads: a superseded generation reads its backup while
// that exists, since the current name already belongs to a newer generation.
std::string coordGenerationFile(const char* folder, const PELOAD_NODE* generation, uint32_t magic, const char* extension);

// Puts back what an update moved aside: each file it wrote goes, and the backup of that name
// returns. Files of the magic that the update never touched stay in force.
void coordRestoreUpdatedFiles(const UPDATE_BACKUPS* backups);

// Signature-file bookkeeping.
ZETCOORD_INTERNAL ZETRESULT SIGFILESCTRL_Add(COORD_CLID* instance, uint32_t magic);
ZETCOORD_INTERNAL ZETRESULT CheckMagicFilesIntegrity(COORD_CLID* instance, uint32_t magic);
ZETCOORD_INTERNAL ZETRESULT ReleaseAllSigFilesForPeloadNode(PELOAD_NODE* generation);

// System configuration.
ZETCOORD_INTERNAL ZETRESULT SYSCONFIG_GetSysConfigObject(COORD_CLID* instance, PELOAD_NODE* generation, void** object);
ZETCOORD_INTERNAL ZETRESULT SYSCONFIG_ReleaseAllSysConfigObjectsForPeloadNode(PELOAD_NODE* generation);

#endif
