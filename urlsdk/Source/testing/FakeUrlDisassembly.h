#pragma once

// A parsed URL for child look-ups whose cuts give host and path parts from a
// table keyed by (sub-domain levels, path levels); the part's first slash
// starts its path.

#include "UrlDisassembly.h"

#include <map>
#include <string>
#include <utility>

namespace RAVOSDK::testing {

class FakeUrlDisassembly : public IUrlDisassembly {
public:
    using Parts = std::map<std::pair<unsigned, unsigned>, std::string>;

    FakeUrlDisassembly(int hostTokens, int pathTokens, int port, Parts parts)
        : m_hostTokens(hostTokens), m_pathTokens(pathTokens), m_port(port), m_parts(std::move(parts))
    {
    }
    int GetHostTokens() const override { return m_hostTokens; }
    int GetPathTokens() const override { return m_pathTokens; }
    int GetPort() const override { return m_port; }
    void CreateDisassembly(unsigned sub, unsigned path, std::string& host, std::string& pathOut) const override
    {
        const std::string& part = m_parts.at({sub, path});
        size_t slash = part.find('/');
        host = part.substr(0, slash);
        pathOut = slash == std::string::npos ? "" : part.substr(slash);
    }

private:
    int m_hostTokens;
    int m_pathTokens;
    int m_port;
    Parts m_parts;
};

} // namespace RAVOSDK::testing
