/*
 * Logs each task offered and answers with the current accepting flag, both under one mutex.
 * Refused tasks are logged too, so tasks shows what was offered rather than what was accepted.
 */
#include "RecordingVdTaskProcessor.h"

#include "Tivor/Sample/Sample.h"

namespace Tivor::Testing {

bool RecordingVdTaskProcessor::addTask(const Sample* sample, unsigned char flags, bool cacheHit)
{
    std::lock_guard lock(_mutex);
    _tasks.push_back(sample->get(Sample::FILENAME) + " " + std::to_string(flags) + " " + (cacheHit ? "1" : "0"));
    return _accepting;
}

void RecordingVdTaskProcessor::setAccepting(bool accepting)
{
    std::lock_guard lock(_mutex);
    _accepting = accepting;
}

std::vector<std::string> RecordingVdTaskProcessor::tasks() const
{
    std::lock_guard lock(_mutex);
    return _tasks;
}

} // namespace Tivor::Testing
