/* The analysis plug-ins report through this entry; the coordinator's record says which client
 * callback to run and whether the coordinator's hold is to be handed back first. */
#include "../kitlib/kit.h"

u32 COORD_ANALYZER_AnalysisCallback(void* value, void* record);

u32 Wrapper_COORD_Callback(void* value, void* record)
{
    return COORD_ANALYZER_AnalysisCallback(value, record);
}
