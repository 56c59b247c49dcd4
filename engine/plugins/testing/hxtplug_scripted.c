/* The scripted analysis of the test plug-in: reports what the test's script says (a cloud
 * verdict, a detection with its details, or a failed status) in the analysis configuration and
 * calls the analysis entry back once, as a real analysis plug-in does. */
#include "../kitlib/kit.h"
#include "hxtplug_script.h"

#define ITEM_DETECTION 0x0401011Au
#define ITEM_VERDICT 0x04010125u
#define DETECTION_STATUS 0x04020128u
#define DETECTION_CLASS 0x0402012Au
#define DETECTION_TYPE 0x0402012Bu
#define DETECTION_ACTION 0x0402012Cu
#define DETECTION_EXTRA_1 0x0402012Du
#define DETECTION_EXTRA_2 0x0402012Eu
#define DETECTION_SUB_TYPE 0x04020131u
#define DETECTION_OBJECT_TYPE 4001u

u32 DATAMNGR_CreateChildObject(KIT_OBJECT* parent, u32 type, KIT_OBJECT** object);
u32 DATAMNGR_SetValue(KIT_OBJECT* object, u32 key, const void* value, u32 size, void* destroy, u32 flags);

typedef void (*ANALYSIS_ENTRY)(KIT_OBJECT* config, void* record);

static HXT_ANALYSIS_SCRIPT* script;

u32 HXTPLUG_SetAnalysisScript(HXT_ANALYSIS_SCRIPT* record)
{
    script = record;
    return KIT_OK;
}

static u32 set_u32(KIT_OBJECT* object, u32 key, u32 value)
{
    return DATAMNGR_SetValue(object, key, &value, 4, 0, 0);
}

static u32 report_detection(KIT_OBJECT* config)
{
    KIT_OBJECT* detection = 0;
    u32 r = DATAMNGR_CreateChildObject(config, DETECTION_OBJECT_TYPE, &detection);
    const u8 cls = (u8)script->cls;
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_STATUS, script->status);
    if (!KIT_FAILED(r))
        r = DATAMNGR_SetValue(detection, DETECTION_CLASS, &cls, 1, 0, 0);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_TYPE, script->type);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_ACTION, script->action);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_EXTRA_1, script->extra1);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_EXTRA_2, script->extra2);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_SUB_TYPE, script->subType);
    if (!KIT_FAILED(r))
        r = DATAMNGR_SetValue(config, ITEM_DETECTION, &detection, 4, 0, 0);
    return r;
}

/* answer: what the control record says the work slot answers; kept when no script is set. */
u32 hxt_scripted_analysis(u32 answer, KIT_OBJECT* config, void* entryAddress, void* record, u32* state)
{
    ANALYSIS_ENTRY entry = (ANALYSIS_ENTRY)entryAddress;
    if (script == 0 || KIT_FAILED(answer) || config == 0 || entry == 0)
        return answer;
    u32 r = KIT_OK;
    if (script->verdictSet)
        r = set_u32(config, ITEM_VERDICT, script->verdict);
    if (!KIT_FAILED(r) && script->detection)
        r = report_detection(config);
    if (KIT_FAILED(r))
        return r;
    ++script->analyses;
    entry(config, record);
    if (state != 0)
        *state = 1;
    return KIT_OK;
}
