/*
 * Builds the ready-made scripts that tests hand to FakeTechFactory::script. Each function returns
 * a fresh TechOutcome, so a test may adjust one without affecting others. The cache variants
 * differ in the analyze result and the expired or unknown flags, the engine and URL ones mainly in
 * the properties written.
 */
#include "TechOutcomes.h"

namespace Tivor::Testing {

namespace {

// Shared by the cache and engine scripts; MALWARE_SUBTYPE is left out here and added only by
// cacheHitInfected.
void writeInfection(TechOutcome& outcome)
{
    outcome.writes[Sample::INFECTED] = "1";
    outcome.writes[Sample::RECOMMENDED_ACTION] = "2";
    outcome.writes[Sample::MALWARE_TYPE] = "100";
    outcome.writes[Sample::DETECTION_ID] = "7";
    outcome.writes[Sample::MALWARE_ID] = "99";
    outcome.writes[Sample::MALWARE_TECHNOLOGY_ID] = "1";
}

TechOutcome cacheAnswer(bool hit)
{
    TechOutcome outcome;
    outcome.analyzed = hit;
    return outcome;
}

} // namespace

TechOutcome cacheHitClean()
{
    TechOutcome outcome = cacheAnswer(true);
    outcome.writes[Sample::RECOMMENDED_ACTION] = "0";
    outcome.writes[Sample::MALWARE_TYPE] = "0";
    outcome.writes[Sample::MALWARE_SUBTYPE] = "0";
    outcome.writes[Sample::MALWARE_TECHNOLOGY_ID] = "0";
    return outcome;
}

TechOutcome cacheHitInfected()
{
    TechOutcome outcome = cacheAnswer(true);
    writeInfection(outcome);
    outcome.writes[Sample::MALWARE_SUBTYPE] = "0";
    return outcome;
}

TechOutcome cacheMiss()
{
    return cacheAnswer(false);
}

TechOutcome cacheExpired()
{
    // Still a hit, with analyze returning true and the clean properties written; only isExpired
    // sets it apart.
    TechOutcome outcome = cacheHitClean();
    outcome.expired = true;
    return outcome;
}

TechOutcome cacheUnknown()
{
    // A miss like cacheMiss, told apart by isUnknown alone.
    TechOutcome outcome = cacheAnswer(false);
    outcome.unknown = true;
    return outcome;
}

TechOutcome engineClean()
{
    return TechOutcome();
}

TechOutcome engineInfected()
{
    TechOutcome outcome;
    writeInfection(outcome);
    return outcome;
}

TechOutcome analysisFails(TechFailure failure)
{
    TechOutcome outcome;
    outcome.analyzed = false;
    outcome.failure = failure;
    return outcome;
}

TechOutcome engineDisinfects()
{
    TechOutcome outcome = engineInfected();
    outcome.disinfects = true;
    return outcome;
}

TechOutcome urlAllow()
{
    TechOutcome outcome;
    outcome.writes[Sample::RECOMMENDED_ACTION] = Sample::ActionAllow;
    return outcome;
}

TechOutcome urlDeny(uint16_t category)
{
    TechOutcome outcome;
    outcome.writes[Sample::RECOMMENDED_ACTION] = Sample::ActionDeny;
    outcome.writes[Sample::CATEGORIES] = std::to_string(category);
    // blockingCategory is a member of the sample, not a property, so writes cannot carry it; the
    // hook sets it after the writes.
    outcome.during = [category](Sample& sample) { sample.blockingCategory = category; };
    return outcome;
}

TechOutcome factoryNull()
{
    TechOutcome outcome;
    outcome.created = false;
    return outcome;
}

} // namespace Tivor::Testing
