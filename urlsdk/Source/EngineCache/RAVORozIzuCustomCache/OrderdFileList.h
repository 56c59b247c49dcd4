#pragma once

// The list files that make up the system-wide custom categories: each local
// path with the Last-Modified time (seconds since 1970, UTC; 0 for none) it
// was fetched with, in the order the paths were first recorded, which is the
// order a full load applies them in.

#include "drx/RefCount.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace RAVOSDK {

class COrderdFileList : public virtual CRefCountNumber {
public:
    // A path recorded again keeps its first place and takes the new value.
    void Record(const std::string& path, int64_t value)
    {
        if (m_values.find(path) == m_values.end())
            m_order.push_back(path);
        m_values[path] = value;
    }
    void remove(const std::string& path)
    {
        if (m_values.erase(path) != 0)
            m_order.erase(std::find(m_order.begin(), m_order.end(), path));
    }
    int64_t ValueOf(const std::string& path) const
    {
        auto it = m_values.find(path);
        return it == m_values.end() ? 0 : it->second;
    }
    const std::vector<std::string>& Paths() const { return m_order; }
    bool empty() const { return m_order.empty(); }

private:
    std::map<std::string, int64_t> m_values;
    std::vector<std::string> m_order;
};

} // namespace RAVOSDK
