#pragma once

#include "Tivor/Checkpoint/CheckpointManager.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/thirdPartyAPI/SolvarSDK.h"

namespace Tivor::Testing {

// A classification client over the test's configuration whose library is never found, so it
// connects nothing and leaves the URL modules not working.
struct UnloadedClassification {
    explicit UnloadedClassification(Configuration::ConfigurationManager& configuration)
        : checkpoints(configuration)
        , client({configuration, checkpoints, [] {}, "/nonexistent/libravosdk.so"})
    {
    }

    CheckpointManager checkpoints;
    thirdPartyAPI::SolvarSDK client;
};

} // namespace Tivor::Testing
