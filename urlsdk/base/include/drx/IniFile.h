#pragma once

// INI text parsed into sections of key/value pairs; section and key names
// compare without regard to ASCII letter case.

#include "drx/RefCount.h"

#include <map>
#include <string>

namespace drx {

struct LessStrings {
    bool operator()(const std::string& a, const std::string& b) const;
};

class CIniFile : public CRefCountNumber {
public:
    class CSection : public CRefCountNumber {
    public:
        using Values = std::map<std::string, std::string, LessStrings>;
        bool GetValue(const std::string& key, std::string& value) const;
        const Values& GetValues() const { return m_values; }
        Values& GetValues() { return m_values; }

    private:
        Values m_values;
    };
    using Sections = std::map<std::string, CRefCount<CSection>, LessStrings>;

    // Adds the text's sections to those already held; always true.
    bool ParseText(const std::string& text);
    CRefCount<CSection> GetSection(const std::string& name) const;
    const Sections& GetSections() const { return m_sections; }

private:
    Sections m_sections;
};

} // namespace drx
