#pragma once

#include "Tivor/QIVTechConfig.h"
#include "Tivor/Tech.h"

namespace Tivor {

class Sample;

// The engine scan of one sample. Stand-in: analyses nothing and writes nothing.
class QIVTech : public Tech {
public:
    QIVTech(Sample* sample, QIVTechConfig* config, QIVAPI::QIVType type);

    // True, with the sample unchanged.
    bool analyze() override;
    void updateStatCounter() override;

private:
    Sample* _sample;
    QIVTechConfig* _config;
    QIVAPI::QIVType _type;
};

} // namespace Tivor
