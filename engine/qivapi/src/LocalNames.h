// The names the kit sets in force give their detection identifiers. Apart from Internal.h:
// the kit's set reader declares engine names of its own that the modules' headers declare
// otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class LocalNames {
public:
    // The sets of the options folder ("opts/") of an instance's folder, as the files stand now;
    // none without a folder.
    explicit LocalNames(const char* instanceFolder);
    // False when no set in force names the identifier.
    bool name(std::uint32_t id, char* name, std::uint32_t size) const;

    using Table = std::unordered_map<std::uint32_t, std::string>;

private:
    std::shared_ptr<const Table> m_names;
};
