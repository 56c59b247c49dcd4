#pragma once

// How the stand-in daemon answers one request, and the journal in which it records each call.

#include "SimSettings.h"
#include "Tivor/XevWire/Wire.h"

#include <string>
#include <vector>

namespace xev {

class Journal {
public:
    Journal(std::string path, bool enabled) : _path(std::move(path)), _enabled(enabled) {}
    // One line of TAB-separated fields, appended.
    void write(const std::vector<std::string>& fields) const;

private:
    std::string _path;
    bool _enabled;
};

// The result for the request; a File request reads the file it names.
XEV_ERROR handle(const wire::Request& request, const std::string& text, const SimSettings& sim,
                 const Journal& journal);

} // namespace xev
