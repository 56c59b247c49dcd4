// The cloud services of an instance. Until the cloud communication library is
// built, an instance can be set up only while no cloud address is configured:
// with one, the library it would need is missing, and the set-up fails as it
// does for a missing library.
#include "Internal.h"

std::uint32_t InitializeCommunications(QivapiInstance*)
{
    const QIVAPI_CONFIG* config = CONFIG_Get();
    if (config->cloudQueryEnabled == 0 && config->sampleUploadEnabled == 0)
        return 0;
    return 1;
}

void FinalizeCommunications(QivapiInstance*)
{
}
