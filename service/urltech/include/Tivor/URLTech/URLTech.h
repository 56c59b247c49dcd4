#pragma once

#include "Tivor/Sample/Tech.h"

namespace Tivor {

class Sample;

// The URL analysis technology for one web request. Stand-in: finds nothing.
class URLTech : public Tech {
public:
    explicit URLTech(Sample* sample);

    // Writes nothing into the sample; true.
    bool analyze() override;
    void updateStatCounter() override;

private:
    Sample* _sample;
};

} // namespace Tivor
