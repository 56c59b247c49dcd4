// The lifecycle entry points every layer offers, each a thin call of the shared functions with
// the layer's own globals.
#pragma once

#include "LayerInternal.h"

namespace zetsys {

// Binds the shared lifecycle functions to one layer. Each inline front takes the layer's globals
// and passes on the lock, list and type, or the client bookkeeping, that the shared function
// needs. The macros below then generate the exported functions, which fetch the globals through
// LAYER() and call the matching front. Initialize and Finalize get the address of the lock handle,
// while the other fronts pass its current value.
inline ZETRESULT frontInitialize(LayerGlobals& g, SYS_CLID** instance)
{
    return Sys_InitClid(instance, &g.sync, &g.initialized, &g.section, &g.clients);
}

// Takes the same four globals as frontInitialize, but in a different order: section comes before
// sync here.
inline ZETRESULT frontFinalize(LayerGlobals& g, SYS_CLID* instance)
{
    return Sys_FreeClid(instance, &g.section, &g.sync, &g.initialized, &g.clients);
}

// The 0 fills a parameter that Sys_SetConfig leaves unnamed and does not read.
inline ZETRESULT frontSetConfig(LayerGlobals& g, SYS_CLID* instance, uint32_t item, uint32_t value, uint32_t size)
{
    return Sys_SetConfig(instance, item, value, size, 0, g.sync, &g.list, g.type);
}

inline ZETRESULT frontGetConfig(LayerGlobals& g, SYS_CLID* instance, uint32_t item, void* value, uint32_t size)
{
    return Sys_GetConfig(instance, item, value, size, g.sync, &g.list, g.type);
}

inline ZETRESULT frontUpdate(
    LayerGlobals& g, SYS_CLID* instance, uint32_t kind, void* argument, uint32_t word1, uint32_t word2)
{
    return Sys_Update(instance, kind, argument, word1, word2, g.sync, &g.list, g.type);
}

// A layer whose lock is null still gets ZET_OK when a generation is removed, provided the call
// reaches removeGeneration.
inline ZETRESULT frontFree(
    LayerGlobals& g, SYS_CLID* instance, uint32_t kind, void* loader, uint32_t word1, uint32_t word2)
{
    return Sys_FreeFunctionality(instance, kind, loader, word1, word2, g.sync, &g.list, g.type);
}

} // namespace zetsys

// PREFIX is pasted directly onto the names, so it must bring its own separator: Abc_ gives
// Abc_SetConfig, Abc_Update and Abc_FreeFunctionality. LAYER is the bare name of something
// callable without arguments that yields a LayerGlobals reference; it is called anew in each
// function. For layers that write their own Initialize and Finalize.
#define ZETSYS_LIFECYCLE_EXCEPT_INIT(PREFIX, LAYER)                                                                 \
    ZETSYS_EXPORT ZETRESULT PREFIX##SetConfig(SYS_CLID* instance, uint32_t item, uint32_t value, uint32_t size)     \
    {                                                                                                                \
        return zetsys::frontSetConfig(LAYER(), instance, item, value, size);                                         \
    }                                                                                                                \
    ZETSYS_EXPORT ZETRESULT PREFIX##Update(                                                                          \
        SYS_CLID* instance, uint32_t kind, void* argument, uint32_t word1, uint32_t word2)                           \
    {                                                                                                                \
        return zetsys::frontUpdate(LAYER(), instance, kind, argument, word1, word2);                                 \
    }                                                                                                                \
    ZETSYS_EXPORT ZETRESULT PREFIX##FreeFunctionality(                                                               \
        SYS_CLID* instance, uint32_t kind, void* loader, uint32_t word1, uint32_t word2)                             \
    {                                                                                                                \
        return zetsys::frontFree(LAYER(), instance, kind, loader, word1, word2);                                     \
    }

// Adds Initialize and Finalize and expands the macro above for the rest. Using both macros with
// one prefix would define the three shared functions twice. Every line but the last needs its
// trailing backslash, or the macro ends early.
#define ZETSYS_LIFECYCLE(PREFIX, LAYER)                                                                             \
    ZETSYS_EXPORT ZETRESULT PREFIX##Initialize(SYS_CLID** instance)                                                  \
    {                                                                                                                \
        return zetsys::frontInitialize(LAYER(), instance);                                                           \
    }                                                                                                                \
    ZETSYS_EXPORT ZETRESULT PREFIX##Finalize(SYS_CLID* instance)                                                     \
    {                                                                                                                \
        return zetsys::frontFinalize(LAYER(), instance);                                                             \
    }                                                                                                                \
    ZETSYS_LIFECYCLE_EXCEPT_INIT(PREFIX, LAYER)

// Kept apart from the lifecycle macros, so a layer exports GetConfig only when it also uses this
// one, with the same PREFIX and LAYER.
#define ZETSYS_GETCONFIG(PREFIX, LAYER)                                                                             \
    ZETSYS_EXPORT ZETRESULT PREFIX##GetConfig(SYS_CLID* instance, uint32_t item, void* value, uint32_t size)         \
    {                                                                                                                \
        return zetsys::frontGetConfig(LAYER(), instance, item, value, size);                                         \
    }
