#pragma once

#include "FakeTechFactory.h"

#include <cstdint>

namespace Tivor::Testing {

// The scripted outcomes the task manager tests and benchmarks name, for FakeTechFactory.
// The cache's (kind "cache"):
TechOutcome cacheHitClean();
// The verdict properties of a counted cached detection, INFECTED "1".
TechOutcome cacheHitInfected();
TechOutcome cacheMiss();
TechOutcome cacheExpired();
TechOutcome cacheUnknown();
// The engine's (kind "engine"):
TechOutcome engineClean();
// INFECTED "1", RECOMMENDED_ACTION "2", MALWARE_TYPE "100", DETECTION_ID "7", MALWARE_ID
// "99", MALWARE_TECHNOLOGY_ID "1".
TechOutcome engineInfected();
// analyze returns false with the given reason (the engine out of reach by default).
TechOutcome analysisFails(TechFailure failure = TechFailure::unavailable);
// Like engineInfected; a scan asked to disinfect reports PERFORMED_ACTION "1".
TechOutcome engineDisinfects();
// The URL analysis's (kind "url"):
TechOutcome urlAllow();
// RECOMMENDED_ACTION "deny", the category as CATEGORIES and as the blocking category.
TechOutcome urlDeny(uint16_t category);
// Any kind: the factory makes nothing.
TechOutcome factoryNull();

} // namespace Tivor::Testing
