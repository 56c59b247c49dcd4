#pragma once

#include "Tivor/Util/SystemInfo.h"

#include <Poco/SingletonHolder.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tivor {

// Tells whether a file path belongs to a protected system component: a file of the operating
// system or of the product's own installation, whose detections are marked critical.
//
// The list is filled once at start-up, before interception and the technologies start, and is
// only read afterwards; that is why isProtected takes no lock. Entries are plain prefixes with
// no component boundary and no normalisation of the path: "/bin/bash" also covers
// "/bin/bash.old", while "/bin//bash" matches nothing.
//
// On a system whose /bin, /sbin and /lib are links into /usr, the paths the on-access road
// reports are the canonical ones, so each table entry whose parent folder is such a link also
// matches under the link's target (resolved once, when the list is filled).
class SysComponentGuard {
public:
    // The canonical form of an existing folder, or nothing when it cannot be resolved.
    using FolderResolver = std::function<std::optional<std::string>(const std::string& folder)>;

    static SysComponentGuard& instance();

    // Fills the list for the running system and the installation's folders (its APP_PATH and
    // APP_DATAPATH). Called once; a second call appends everything again, which changes no
    // answer.
    void init(const std::vector<std::string>& installationFolders = {});
    // The same for a described system; init passes the description of this machine. On the
    // Linux families the product's block also covers each installation folder as a whole.
    void initFor(const Util::SystemInfo::OSDescription& os, const std::vector<std::string>& installationFolders = {});
    // The same, resolving folders through resolver instead of this machine's filesystem.
    void initFor(const Util::SystemInfo::OSDescription& os, const std::vector<std::string>& installationFolders,
                 const FolderResolver& resolver);
    // Nothing to release: the list stays until the process ends.
    void deinit();

    // Whether the path begins, byte for byte, with one of the entries or of their canonical
    // forms. Allocates nothing.
    bool isProtected(const std::string& path) const;

    // Append one built-in table to the list.
    void fillMacOSList();
    // The Linux tables end with the product's own files under /usr/local/halvex/.
    void fillUbuntuList();
    void fillFedoraList();

    // The list in append order, as the tables write it.
    const std::vector<std::string>& entries() const { return _paths; }
    // The entries' forms under the targets of linked parent folders, absent from entries().
    const std::vector<std::string>& canonicalEntries() const { return _canonical; }

private:
    void addCanonicalForms(size_t from, size_t to, const FolderResolver& resolver);

    friend class Poco::SingletonHolder<SysComponentGuard>;
    friend class SysComponentGuardPeer;
    SysComponentGuard() = default;

    std::vector<std::string> _paths;
    std::vector<std::string> _canonical;
};

} // namespace Tivor
