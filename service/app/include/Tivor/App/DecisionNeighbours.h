#pragma once

#include "Tivor/Decisions/EngineUpload.h"
#include "Tivor/Intercept/Collaborators.h"

#include <functional>
#include <memory>
#include <string>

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

// fileDetected: told of every file an analysis found a detection in, on any thread.
DecisionNeighbours makeDecisionNeighbours(std::function<void(const std::string& path)> fileDetected = {});

} // namespace Tivor
