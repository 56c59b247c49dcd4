#pragma once

// What a child look-up needs of a parsed URL: its level counts and the key
// parts of one cut. The URL parser provides it; tests hand-make one.

#include <string>

namespace RAVOSDK {

class IUrlDisassembly {
public:
    virtual ~IUrlDisassembly() = default;
    virtual int GetHostTokens() const = 0;
    virtual int GetPathTokens() const = 0;
    virtual int GetPort() const = 0;
    // The host and path parts of the cut (99 means all levels).
    virtual void CreateDisassembly(unsigned subDomainLevels, unsigned pathLevels, std::string& host,
                                   std::string& path) const = 0;
};

} // namespace RAVOSDK
