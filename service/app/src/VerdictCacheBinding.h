#pragma once

#include "Tivor/Verdane/VerdictCacheAccess.h"

namespace Tivor {

class QIVProxy;

// The advanced module's view of the verdict cache, over the cache's proxy.
class VerdictCacheBinding : public Verdane::VerdictCacheAccess {
public:
    explicit VerdictCacheBinding(QIVProxy& proxy) : _proxy(proxy) {}

    uint32_t lookup(const std::string& path, int32_t type, Verdane::VerdictCacheEntry& entry) override;
    bool insert(const std::string& path, int32_t type, const Verdane::VerdictCacheEntry& entry) override;

private:
    QIVProxy& _proxy;
};

} // namespace Tivor
