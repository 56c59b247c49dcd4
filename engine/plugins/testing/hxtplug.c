/* Test plug-ins of one layer type (HXT_TYPE, set by the build): answers, identifiers and call
 * counters come from the control record the test hands over, so the layers' machinery can be
 * driven through every path without detection logic. */
#include "../kitlib/kit.h"
#include "hxtplug.h"

#ifndef HXT_TYPE
#error "give HXT_TYPE"
#endif

#define TYPE_ID 2u
#define TYPE_ACCESS 4u
#define SLOTS 32

/* Without a test's record each module offers one plug-in of its type: a module that the
 * coordinator loads from a code container is bound before any test can reach it. */
static HXT_CONTROL fallback = {sizeof(HXT_CONTROL), 0, {{((u32)HXT_TYPE << 16) | 1u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
static HXT_CONTROL* control = &fallback;

u32 HXTPLUG_SetControl(HXT_CONTROL* record)
{
    control = record;
    return KIT_OK;
}

u32 PLGLOADER_GetTypes(u32* types)
{
    *types = HXT_TYPE;
    return KIT_OK;
}

static u32 identifiers[HXT_MAX_PLUGINS];

u32 PLGLOADER_GetIDs(u32 type, u32** out, u32* count)
{
    *count = 0;
    *out = identifiers;
    if (type != HXT_TYPE || control == 0)
        return KIT_OK;
    ++control->listCalls;
    for (u32 i = 0; i < HXT_MAX_PLUGINS && control->plugins[i].identifier != 0; ++i) {
        identifiers[i] = control->plugins[i].identifier;
        ++*count;
    }
    return KIT_OK;
}

static u32 work(HXT_PLUGIN* plugin, u32 element)
{
    ++plugin->workCalls;
    plugin->lastElement = element;
    return plugin->workAnswer;
}

static u32 initialize(void* loader, HXT_PLUGIN** instance, HXT_PLUGIN* plugin)
{
    (void)loader;
    ++plugin->initCalls;
    if (KIT_FAILED(plugin->initAnswer))
        return plugin->initAnswer;
    *instance = plugin;
    return KIT_OK;
}

static u32 finalize(HXT_PLUGIN* plugin)
{
    ++plugin->finalizeCalls;
    return KIT_OK;
}

static u32 setConfig(HXT_PLUGIN* plugin, u32 item, u32 value, u32 size)
{
    (void)size;
    ++plugin->configCalls;
    plugin->lastItem = item;
    plugin->lastValue = value;
    return KIT_OK;
}

static u32 getConfig(HXT_PLUGIN* plugin, u32 item, void* value, u32 size)
{
    if (value == 0 || size < 4)
        return KIT_E_INVALID_PARAMETER;
    kit_copy(value, &plugin->identifier, 4);
    (void)item;
    return KIT_OK;
}

static u32 updateSigFile(HXT_PLUGIN* plugin, u32 magic, const void* mapped, u32 size)
{
    (void)magic;
    (void)mapped;
    (void)size;
    ++plugin->updateCalls;
    return plugin->updateAnswer;
}

/* Work slots: one function that takes the element where every layer passes it. The analysis
 * and actuation slots also play a test's script when one is set. */
#if HXT_TYPE == 8
u32 hxt_scripted_analysis(u32 answer, KIT_OBJECT* config, void* entry, void* record, u32* state);
static u32 workFirst(HXT_PLUGIN* plugin, u32 element, KIT_OBJECT* config, void* entry, void* record, u32* state)
{
    return hxt_scripted_analysis(work(plugin, element), config, entry, record, state);
}
#elif HXT_TYPE == 32
u32 hxt_scripted_actuation(u32 answer, KIT_OBJECT* config);
static u32 workFirst(HXT_PLUGIN* plugin, u32 element, KIT_OBJECT* config)
{
    return hxt_scripted_actuation(work(plugin, element), config);
}
#else
static u32 workFirst(HXT_PLUGIN* plugin, u32 element)
{
    return work(plugin, element);
}
#endif

/* The table of each plug-in follows its type's slot layout. Initialize needs to know which
 * plug-in it makes, so each plug-in has its own small trampoline. */
#define INIT_FOR(n) \
    static u32 initialize##n(void* loader, HXT_PLUGIN** instance) \
    { \
        return initialize(loader, instance, &control->plugins[n]); \
    }
INIT_FOR(0)
INIT_FOR(1)
INIT_FOR(2)
INIT_FOR(3)

static void* tables[HXT_MAX_PLUGINS][SLOTS];

static void fill(void** table, void* init)
{
    for (u32 i = 0; i < SLOTS; ++i)
        table[i] = 0;
#if HXT_TYPE == 8 || HXT_TYPE == 32
    table[0] = (void*)workFirst;
    table[1] = (void*)finalize;
    table[2] = (void*)getConfig;
    table[3] = (void*)setConfig;
    table[4] = init;
    table[5] = (void*)updateSigFile;
#elif HXT_TYPE == 16
    table[0] = init;
    table[1] = (void*)setConfig;
    table[2] = (void*)getConfig;
    table[3] = (void*)workFirst;
    table[4] = (void*)finalize;
    table[5] = (void*)updateSigFile;
#elif HXT_TYPE == 1
    table[0] = init;
    table[1] = (void*)finalize;
    table[2] = (void*)setConfig;
    table[3] = (void*)workFirst;
    table[4] = (void*)updateSigFile;
#else
    table[0] = init;
    table[1] = (void*)finalize;
    table[2] = (void*)setConfig;
    table[3] = (void*)getConfig;
#if HXT_TYPE == 2
    table[4] = (void*)workFirst;
    table[5] = (void*)workFirst;
    table[9] = (void*)updateSigFile;
#else
    table[30] = (void*)updateSigFile;
#endif
#endif
}

u32 PLGLOADER_GetPointers(u32 identifier, u32 kind, void*** table)
{
    static void* const inits[HXT_MAX_PLUGINS] = {
        (void*)initialize0, (void*)initialize1, (void*)initialize2, (void*)initialize3};
    if (kind != 1 || table == 0 || control == 0)
        return KIT_E_INVALID_PARAMETER;
    for (u32 i = 0; i < HXT_MAX_PLUGINS; ++i) {
        if (control->plugins[i].identifier == identifier) {
            fill(tables[i], inits[i]);
            if (!control->plugins[i].offerGetConfig) {
#if HXT_TYPE == 8 || HXT_TYPE == 32 || HXT_TYPE == 16
                tables[i][2] = 0;
#elif HXT_TYPE != 1
                tables[i][3] = 0;
#endif
            }
            *table = tables[i];
            return KIT_OK;
        }
    }
    return KIT_E_NOT_FOUND;
}
