// Disinfection and deletion through the coordinator's actuation layer. A failed action leaves
// the caller's performed-action slot untouched, so a caller never reads an outcome that did not
// happen.
#include "zetavs.h"

#include "ResultCodes.h"
#include "FileElement.h"
#include "zetcoord_layers.h"


namespace {

constexpr uint32_t kFailure = 1;
// Written before the actuation with the converted action code; kPerformedAction is read after it.
constexpr uint32_t kRequestedAction = 0x0403013B;
constexpr uint32_t kPerformedAction = 0x04030139;
// These are the caller's codes, not the layer's: delete is 1 here and becomes 0 in
// ConvertActionRequested.
constexpr uint32_t kDelete = 1;
constexpr uint32_t kDisinfect = 2;


} // namespace

extern "C" {

int32_t ConvertActionRequested(uint32_t action)
{
    switch (action) {
    case 1: return 0;
    case 2: return 1;
    case 9: return 2;
    default: return -1;
    }
}

uint32_t ConvertActionPerformed(uint32_t value)
{
    switch (value) {
    case 0: return 1;
    case 1: return 2;
    default: return 0;
    }
}

// Makes an actuation configuration, stores the requested action in it, runs it and reads back what
// was performed. Disinfection and deletion differ only in the action code they pass.
uint32_t ActuateDisinfectDelete(AVS_INSTANCE* avs, void* file, uint32_t argument, uint32_t* actionDone, uint32_t action)
{
    if (avs == nullptr || file == nullptr || actionDone == nullptr || avs->coordinator == nullptr)
        return kFailure;
    COORD_CLID* coordinator = avs->coordinator;
    ZETFWDAT_OBJECT* element = elementOf(file);
    ZETFWDAT_OBJECT* actuation = nullptr;
    if (zetFailed(COORD_ACTUATOR_ActuationConfigCreate(coordinator, element, argument, &actuation)))
        return kFailure;
    const int32_t requested = ConvertActionRequested(action);
    ZETRESULT r = COORD_ACTUATOR_ActuationConfigSetItem(
        coordinator, actuation, kRequestedAction, &requested, sizeof requested);
    // r keeps the first failure and later steps are skipped, yet control still reaches the free
    // below. The configuration's address travels as a 32-bit word and must fit in one.
    if (!zetFailed(r))
        r = COORD_ACTUATOR_Actuate(coordinator, element, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(actuation)));
    uint32_t performed = 0;
    uint32_t size = sizeof performed;
    if (!zetFailed(r))
        r = COORD_ACTUATOR_ActuationConfigGetItem(coordinator, actuation, kPerformedAction, &performed, &size);
    // The one release for each path after a successful creation; performed already holds its own
    // copy of the result.
    COORD_ACTUATOR_ActuationConfigFree(coordinator, actuation);
    // A result of any other size than 4 bytes counts as a failure, even when the read itself
    // succeeded.
    if (zetFailed(r) || size != sizeof performed)
        return kFailure;
    *actionDone = ConvertActionPerformed(performed);
    return 0;
}

uint32_t AVSDisinfectVirus(AVS_INSTANCE* avs, void* file, uint32_t argument, uint32_t* actionDone)
{
    return ActuateDisinfectDelete(avs, file, argument, actionDone, kDisinfect);
}

uint32_t AVSDeleteMalware(AVS_INSTANCE* avs, void* file, uint32_t argument, uint32_t* actionDone)
{
    return ActuateDisinfectDelete(avs, file, argument, actionDone, kDelete);
}

} // extern "C"
