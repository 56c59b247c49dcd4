// The seven functional-layer slots of an instance: which layer each one holds, the item under
// which the other layers receive it, and its entry points.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetsys.h"

namespace {

// The layers take a handle of their own type and the value of an item as a 32-bit word.
template <ZETRESULT (*F)(SYS_CLID**)>
ZETRESULT initialize(void** handle)
{
    return F(reinterpret_cast<SYS_CLID**>(handle));
}

// The layer function is a template argument, so each instantiation is an ordinary function with
// the signature that the slot expects, and no function pointer has to be cast.
template <ZETRESULT (*F)(SYS_CLID*)>
ZETRESULT finalize(void* handle)
{
    return F(static_cast<SYS_CLID*>(handle));
}

template <ZETRESULT (*F)(SYS_CLID*, uint32_t, uint32_t, uint32_t)>
ZETRESULT setConfig(void* handle, int32_t item, const void* value, uint32_t size)
{
    // Items are negative numbers and reach the layer as unsigned words: -2 arrives as 0xFFFFFFFE.
    // The value itself travels in the pointer argument and is not read through it.
    return F(static_cast<SYS_CLID*>(handle), static_cast<uint32_t>(item),
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)), size);
}

template <ZETRESULT (*F)(SYS_CLID*, uint32_t, void*, uint32_t, uint32_t)>
ZETRESULT update(void* handle, uint32_t magic, const void* data, uint32_t size, uint32_t reserved)
{
    // The slot's signature takes const data while the layer's does not, hence the cast.
    return F(static_cast<SYS_CLID*>(handle), magic, const_cast<void*>(data), size, reserved);
}

template <ZETRESULT (*F)(SYS_CLID*, uint32_t, void*, uint32_t, uint32_t)>
ZETRESULT freeFunctionality(void* handle, uint32_t magic, const void* loader, uint32_t word1, uint32_t word2)
{
    return F(static_cast<SYS_CLID*>(handle), magic, const_cast<void*>(loader), word1, word2);
}

// Fills a slot in the member order of FUNCTIONAL_SLOT, starting with a null handle. PREFIX needs
// its trailing underscore, as ACCESS_ is joined to Initialize to give ACCESS_Initialize.
#define COORD_LAYER_SLOT(PREFIX, item, bit)                                                                        \
    FUNCTIONAL_SLOT                                                                                                 \
    {                                                                                                               \
        nullptr, item, bit, 1, 0, initialize<PREFIX##Initialize>, finalize<PREFIX##Finalize>,                       \
            setConfig<PREFIX##SetConfig>, update<PREFIX##Update>, freeFunctionality<PREFIX##FreeFunctionality>      \
    }

} // namespace

extern "C" {

ZETRESULT InitializeCoordClidData(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // The position in this table is the slot number: LayerWrappers.cpp reaches ACCESS_ as 1, ID_
    // as 2, SIGC_ as 3 and ACTUATOR_ as 6, so the order must not change alone. The first slot has
    // no configuration, update or free entry, and code that walks the slots has to expect null
    // there.
    const FUNCTIONAL_SLOT slots[COORD_LAYER_SLOTS] = {
        {nullptr, -4, 4, 0, 0, XS_Initialize, XS_Finalize, nullptr, nullptr, nullptr},
        COORD_LAYER_SLOT(ACCESS_, -2, 4),
        COORD_LAYER_SLOT(ID_, -1, 2),
        COORD_LAYER_SLOT(SIGC_, -3, 1),
        COORD_LAYER_SLOT(ANALYZER_, -6, 8),
        COORD_LAYER_SLOT(ALGRM_, -5, 16),
        COORD_LAYER_SLOT(ACTUATOR_, -7, 32),
    };
    for (uint32_t i = 0; i < COORD_LAYER_SLOTS; ++i)
        instance->slots[i] = slots[i];
    return ZET_OK;
}

} // extern "C"
