#pragma once

#include "Tivor/Feature.h"

namespace Tivor::Features {

// Web protection: the URL interception input, the web proxy and the firewall. Stand-in:
// keeps the start-up switches and the flags, and starts nothing.
class URLInterception : public Feature {
public:
    URLInterception(bool noAclServer, bool noFwManager, bool noSquid, bool safeMode);

    bool initialize(Intercept::ActionController* controller) override;
    bool deinitialize() override;
    bool start() override;
    bool stop() override;

private:
    bool _noAclServer;
    bool _noFwManager;
    bool _noSquid;
    bool _safeMode;
};

} // namespace Tivor::Features
