#pragma once

#include <string>

namespace Tivor::Testing {

// A data folder for a decision manager of this process: what provisioning lays down for it
// (the shipped catalogs, tmp/ 0700) and APP_DATAPATH pointing at it.
void makeDecisionDataFolder(const std::string& folder);

// A tree that asks the user about every sample and denies when the answer is "DENY",
// allows otherwise.
const std::string& askTree();

// A tree that denies an infected file and disinfects it; clean files are allowed.
const std::string& disinfectTree();

// Stores the XML as catalog 1 of the data folder's catalog database (which must exist), as
// provisioning does, with the built hx_xmlcatalog. Throws std::runtime_error when it fails.
void replaceDecisionTree(const std::string& dataFolder, const std::string& xml);

} // namespace Tivor::Testing
