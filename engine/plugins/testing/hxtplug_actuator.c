/* The scripted actuation of the test plug-in: records the requested action of the actuation
 * configuration and answers the performed action the test's script gives. */
#include "../kitlib/kit.h"
#include "hxtplug_script.h"

#define ITEM_REQUESTED 0x0403013Bu
#define ITEM_PERFORMED 0x04030139u
#define ITEM_RESULT_1 0x0403013Du
#define ITEM_RESULT_2 0x0403013Eu

u32 DATAMNGR_GetValue(KIT_OBJECT* object, u32 key, void* buffer, u32* size);
u32 DATAMNGR_SetValue(KIT_OBJECT* object, u32 key, const void* value, u32 size, void* destroy, u32 flags);

static HXT_ACTUATION_SCRIPT* script;

u32 HXTPLUG_SetActuationScript(HXT_ACTUATION_SCRIPT* record)
{
    script = record;
    return KIT_OK;
}

/* answer: what the control record says the work slot answers; kept when no script is set. */
u32 hxt_scripted_actuation(u32 answer, KIT_OBJECT* config)
{
    if (script == 0 || KIT_FAILED(answer) || config == 0)
        return answer;
    u32 requested = 0xFFFFFFFFu;
    u32 size = 4;
    if (KIT_FAILED(DATAMNGR_GetValue(config, ITEM_REQUESTED, &requested, &size)) || size != 4)
        requested = 0xFFFFFFFFu;
    script->requested = requested;
    ++script->actuations;
    u32 r = DATAMNGR_SetValue(config, ITEM_PERFORMED, &script->performed, 4, 0, 0);
    if (!KIT_FAILED(r) && script->resultSize != 0 && script->resultSize <= 4)
        r = DATAMNGR_SetValue(config, ITEM_RESULT_1, &script->results[0], script->resultSize, 0, 0);
    if (!KIT_FAILED(r) && script->resultSize != 0 && script->resultSize <= 4)
        r = DATAMNGR_SetValue(config, ITEM_RESULT_2, &script->results[1], script->resultSize, 0, 0);
    return r;
}
