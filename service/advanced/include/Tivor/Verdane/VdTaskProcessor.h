#pragma once

namespace Tivor::Verdane {

// Feeds the advanced-security engine with samples. Stand-in.
class VdTaskProcessor {
public:
    VdTaskProcessor();
    ~VdTaskProcessor();
    VdTaskProcessor(const VdTaskProcessor&) = delete;
    VdTaskProcessor& operator=(const VdTaskProcessor&) = delete;
};

} // namespace Tivor::Verdane
