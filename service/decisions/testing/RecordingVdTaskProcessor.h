#pragma once

#include "Tivor/Verdane/VdTaskProcessor.h"

#include <mutex>
#include <string>
#include <vector>

namespace Tivor::Testing {

// An advanced-security task processor that records each task as "<FILENAME> <flags>
// <cacheHit 0|1>" and accepts it unless told to refuse. Hand it in through an accessor.
class RecordingVdTaskProcessor : public Verdane::VdTaskProcessor {
public:
    bool addTask(const Sample* sample, unsigned char flags, bool cacheHit) override;
    std::vector<std::string> tasks() const;
    void setAccepting(bool accepting);

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _tasks;
    bool _accepting = true;
};

} // namespace Tivor::Testing
