#pragma once

#include "Tivor/CacheTech.h"

namespace Tivor {

class Sample;

// The verdict cache lookup of one sample. Stand-in: every lookup misses.
class QIVCacheTech : public CacheTech {
public:
    explicit QIVCacheTech(Sample* sample);

    // False: the cache had no answer.
    bool analyze() override;
    void updateStatCounter() override;
    bool isExpired() const override { return false; }
    bool isUnknown() const override { return false; }

private:
    Sample* _sample;
};

} // namespace Tivor
