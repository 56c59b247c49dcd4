/* The control record of the test plug-ins: a test fills it in its own memory and hands it to a
 * loaded copy (HXTPLUG_SetControl) before the layers bind the module; the plug-ins answer from
 * it and count their calls into it. Shared by the kit side and the C++ tests. */
#ifndef HXTPLUG_H
#define HXTPLUG_H

#define HXT_MAX_PLUGINS 4

typedef struct HXT_PLUGIN {
    unsigned identifier;      /* reported by PLGLOADER_GetIDs; 0 ends the list */
    unsigned workAnswer;      /* Analyze, Actuate and the other work slots */
    unsigned initAnswer;      /* Initialize */
    unsigned updateAnswer;    /* UpdateSigFile */
    unsigned offerGetConfig;  /* 0: the GetConfig slot is empty */
    volatile unsigned workCalls;
    volatile unsigned initCalls;
    volatile unsigned finalizeCalls;
    volatile unsigned configCalls;
    volatile unsigned updateCalls;
    volatile unsigned lastItem;
    volatile unsigned lastValue;
    volatile unsigned lastElement;
} HXT_PLUGIN;

typedef struct HXT_CONTROL {
    unsigned size;
    volatile unsigned listCalls; /* PLGLOADER_GetIDs: two per plug-in array built */
    HXT_PLUGIN plugins[HXT_MAX_PLUGINS];
} HXT_CONTROL;

#endif
