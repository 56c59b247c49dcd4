#pragma once

#include "Tivor/Sample/CacheTech.h"
#include "Tivor/QIVCache/QIVCacheTypes.h"
#include "Tivor/Sample/QIVTechConfig.h"
#include "Tivor/QIVTech/QIVTechContext.h"

#include <string>

namespace Tivor {

class Sample;

// Answers a sample from the verdict cache before the engine is asked: a usable record
// writes its verdict into the sample; an expired one may still be used when the sample
// will be scanned again afterwards, and a miss for a file analysed asynchronously declares
// the sample unknown.
class QIVCacheTech : public CacheTech {
public:
    QIVCacheTech(Sample* sample, const QIVTechContext& context);

    // True when a usable record answered the sample.
    bool analyze() override;
    // Counts a used detection as a threat; a cache answer is no file analysed.
    void updateStatCounter() override;
    bool isExpired() const override;
    bool isUnknown() const override;

private:
    friend class QIVCacheTechPeer;

    // Added to the lookup result when the sample was declared unknown.
    static constexpr cache_lookup_t DeclaredUnknown = 0x40;

    bool usable() const;
    void requireArchives(const metadata& record);
    // Whether a found record may answer for the file the kernel side held open, if any.
    bool standsForTheOpenedFile(const metadata& record) const;
    void fillSampleFromMetadata(Sample* sample, const metadata& record) const;
    static bool isDetectionEnabled(const QIVTechConfig& flags, const metadata& record);

    QIVTechContext _context;
    Sample* _sample;
    cache_lookup_t _lookupResult = 0;
    uint32_t _tolerated = 0;
    std::string _path;
    std::string _oldPath;
    // Null when the sample's configuration was never allocated: then nothing is looked up.
    bool _configured = false;
    // The sample's own; an empty one when it has none.
    const QIVTechConfig& _config;
    bool _counted = false;
    bool _hit = false;
};

} // namespace Tivor
