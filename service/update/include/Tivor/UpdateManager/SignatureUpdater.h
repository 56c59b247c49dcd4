#pragma once

#include "Tivor/UpdateManager/SignatureItem.h"

#include <string>
#include <vector>

namespace Tivor::UpdateManager {

// The engine's side of a signature update, as the update manager drives it. The engine
// client implements it; the update library never links the engine client.
class SignatureUpdater {
public:
    virtual ~SignatureUpdater() = default;

    // Downloads new signature files (whole ones when force); updated tells whether a file
    // changed. False when the update failed.
    virtual bool update(bool& updated, bool force) = 0;
    // Switches the engine to the signature files laid out in folder; ids receives the
    // subtypes of the files it took.
    virtual bool upgrade(const std::string& folder, std::vector<int>& ids) = 0;
    // Writes the engine's current signature date to "update.lastupdate.datetime".
    virtual bool updateLastUpdatedDatetime() = 0;
    // The signature files the engine has in force, without content or digest: what the update
    // store must list after a download. Empty when the engine's record cannot be read.
    virtual std::vector<SignatureMetaData> installedFiles() { return {}; }
    // Fills one of them with its content and digest; false when its file cannot be read.
    virtual bool loadInstalled(SignatureItem& item)
    {
        (void)item;
        return false;
    }
};

} // namespace Tivor::UpdateManager
