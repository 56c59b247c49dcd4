#pragma once

#include "Tivor/UpdateManager/SignatureItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace Tivor {

// The engine's record of the signature files in force: ".localCatalog.txt" of its signature
// folder, one line "name subtype date hour" per file. It is another program's file, so each
// line is checked before it names a file the service reads; a line that is not sound is
// passed over.
//
// Each record names the file ("<name>.sig"), its store id (0x10000000 + subtype), its date
// (UTC) and is whole and in force; the digest and content come with loadInstalledSignature.
std::vector<UpdateManager::SignatureMetaData> parseInstalledSignatures(std::string_view text);

// The record of the folder ("<data>/qivapi/sigs/"); empty when it cannot be read.
std::vector<UpdateManager::SignatureMetaData> readInstalledSignatures(const std::string& folder);

// Fills the item's content and digest from its file in folder, never through a link; false
// when it is not a regular file that could be read whole.
bool loadInstalledSignature(const std::string& folder, UpdateManager::SignatureItem& item);

} // namespace Tivor
