/*
 * Reads INI text line by line into named, reference-counted sections of keys and values, which
 * callers then look up. ParseText adds to the sections already held, so several texts can be
 * parsed into one object. A section of the same name is replaced rather than merged, while
 * references handed out earlier keep the old one alive.
 */
#include "drx/IniFile.h"

#include <strings.h>

namespace drx {

namespace {

std::string trimBlanks(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

// Ignores case, so keys such as "X" and "x" count as one in a map ordered by this.
bool LessStrings::operator()(const std::string& a, const std::string& b) const
{
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool CIniFile::CSection::GetValue(const std::string& key, std::string& value) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return false;
    value = it->second;
    return true;
}

bool CIniFile::ParseText(const std::string& text)
{
    CRefCount<CSection> current;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string::npos ? text.size() : lf;
        std::string line;
        for (size_t i = pos; i < end; ++i) {
            if (text[i] != '\r')
                line += text[i];
        }
        // Without a final line feed this passes the end of the text and stops the loop.
        pos = end + 1;

        line = trimBlanks(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string name = trimBlanks(line.substr(1, line.size() - 2));
            current = new CSection;
            // Erasing first matters: emplace would keep an existing section and the old spelling
            // of its name.
            m_sections.erase(name);
            m_sections.emplace(name, current);
            continue;
        }
        if (!current)
            continue;
        std::string key = line;
        std::string value;
        size_t eq = line.find('=');
        // The first "=" splits the line, so "a = b = c" gives key "a" and value "b = c".
        if (eq != std::string::npos) {
            key = trimBlanks(line.substr(0, eq));
            value = trimBlanks(line.substr(eq + 1));
        }
        current->GetValues()[key] = value;
    }
    return true;
}

CRefCount<CIniFile::CSection> CIniFile::GetSection(const std::string& name) const
{
    auto it = m_sections.find(name);
    return it == m_sections.end() ? CRefCount<CSection>() : it->second;
}

} // namespace drx
