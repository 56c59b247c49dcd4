// A whole engine base folder: the plug-in family's manager, utility and code containers, an
// empty data container and the default signature set, every file with the same date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace enginepack {

struct LayoutRequest {
    std::string pluginsFolder;         // where the modules named below are
    std::string signatureList;         // the text list of the default set
    uint32_t date = 0;                 // never 0: the coordinator reads 0 as "no file"
    std::string outFolder;             // created when missing
    std::vector<std::string> manager;  // module names, in loading order
    std::vector<std::string> code;
};

std::vector<std::string> defaultManagerModules();
std::vector<std::string> defaultCodeModules();

// Every body is built before anything is written, so bad input writes nothing; a store that
// fails part-way removes the files this call had stored. Returns "" or the reason.
std::string writeLayout(const LayoutRequest& request);

} // namespace enginepack
