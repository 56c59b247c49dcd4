#pragma once

namespace Tivor {

class CacheTech;
struct QIVTechConfig;
class Sample;
class Tech;

// Makes the technologies of one sample; the caller deletes them, and a null answer means
// the technology could not be made. The engine's own classes are one factory; tests and
// benchmarks hand in fakes in their place.
class ITechFactory {
public:
    virtual ~ITechFactory() = default;
    virtual Tech* createQIVTech(Sample* sample, QIVTechConfig* config) = 0;
    virtual Tech* createURLTech(Sample* sample) = 0;
    virtual CacheTech* createQIVCacheTech(Sample* sample) = 0;
};

} // namespace Tivor
