#pragma once

#include "Tivor/Decisions/EngineUpload.h"
#include "Tivor/Intercept/Collaborators.h"

#include <memory>

namespace Tivor {

// The quarantine, the engine upload and the technologies' neighbours (statistics, protected
// components) that the decisions and technologies are handed, over the process's quarantine
// manager, engine client pool and engine client library. Made before the decision manager;
// they must outlive every decision and technology.
struct DecisionNeighbours {
    std::unique_ptr<Intercept::IQuarantine> quarantine;
    std::unique_ptr<IEngineUpload> upload;
    std::unique_ptr<Intercept::TechNeighbours> techNeighbours;
};

DecisionNeighbours makeDecisionNeighbours();

} // namespace Tivor
