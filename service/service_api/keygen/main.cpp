// hx_api_keygen DIR [--group NAME]
//
// Lays down the service API's CURVE certificates in DIR, writing only what is missing and never
// replacing a file:
//   server.key (0644) and server.key_secret (0600)            the broker's pair
//   hx_gui.key_secret, hx_cmd.key_secret (0640, group NAME)    the clients' pairs
//   clients/hx_gui.key, clients/hx_cmd.key (0644)               the allow-list of client keys
// DIR is 0750 with group NAME (default "halvex"), clients/ is 0755. Files belong to the user
// running the tool (root when provisioning). Exit status: 0 done, 1 a file could not be made,
// 2 bad usage or unknown group.
#include <czmq.h>

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Failure {
    std::string text;
};

std::string errnoText()
{
    return std::strerror(errno);
}

// Opens (creating when missing) a folder we own, without following a link, and sets its
// owner and mode.
void prepareFolder(const std::string& path, uid_t uid, gid_t gid, mode_t mode)
{
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        throw Failure{"cannot create " + path + ": " + errnoText()};
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw Failure{"cannot open folder " + path + ": " + errnoText()};
    }
    const bool ok = fchown(fd, uid, gid) == 0 && fchmod(fd, mode) == 0;
    const std::string error = ok ? "" : errnoText();
    close(fd);
    if (!ok) {
        throw Failure{"cannot set owner and mode of " + path + ": " + error};
    }
}

bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void syncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Writes one certificate file crash-safely: a private temporary file beside the target,
// owner and mode set, synced, then moved in place unless the target appeared meanwhile.
void writeCertificate(zcert_t* cert, bool secret, const std::string& folder, const std::string& name, uid_t uid,
                      gid_t gid, mode_t mode)
{
    const std::string target = folder + "/" + name;
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int tempFd = mkstemp(temp.data());
    if (tempFd < 0) {
        throw Failure{"cannot create a temporary file in " + folder + ": " + errnoText()};
    }
    close(tempFd);
    const int saved = secret ? zcert_save_secret(cert, temp.c_str()) : zcert_save_public(cert, temp.c_str());
    const int fd = open(temp.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const bool ok = saved == 0 && fd >= 0 && fchown(fd, uid, gid) == 0 && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    const std::string error = errnoText();
    if (fd >= 0) {
        close(fd);
    }
    if (!ok) {
        unlink(temp.c_str());
        throw Failure{"cannot write " + target + ": " + error};
    }
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int renameErrno = errno;
        const std::string renameError = errnoText();
        unlink(temp.c_str());
        if (renameErrno != EEXIST) {
            throw Failure{"cannot move " + target + " in place: " + renameError};
        }
    }
    syncFolder(folder);
}

struct Pair {
    std::string secretFolder;
    std::string secretName;
    mode_t secretMode;
    gid_t secretGroup;
    std::string publicFolder;
    std::string publicName;
};

void provision(const Pair& pair, uid_t uid, gid_t ownGroup)
{
    const std::string secretPath = pair.secretFolder + "/" + pair.secretName;
    zcert_t* cert = nullptr;
    if (exists(secretPath)) {
        cert = zcert_load(secretPath.c_str());
        if (cert == nullptr) {
            throw Failure{"cannot read the existing certificate " + secretPath};
        }
    } else {
        cert = zcert_new();
        if (cert == nullptr) {
            throw Failure{"cannot generate a key pair"};
        }
        try {
            writeCertificate(cert, true, pair.secretFolder, pair.secretName, uid, pair.secretGroup, pair.secretMode);
        } catch (...) {
            zcert_destroy(&cert);
            throw;
        }
    }
    try {
        if (!exists(pair.publicFolder + "/" + pair.publicName)) {
            writeCertificate(cert, false, pair.publicFolder, pair.publicName, uid, ownGroup, 0644);
        }
    } catch (...) {
        zcert_destroy(&cert);
        throw;
    }
    zcert_destroy(&cert);
}

int usage(const std::string& text)
{
    std::cerr << "hx_api_keygen: " << text << "\nusage: hx_api_keygen DIR [--group NAME]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::string group = "halvex";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--group") {
            if (i + 1 >= argc) {
                return usage("--group needs a name");
            }
            group = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return usage("unknown option " + arg);
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return usage("give one folder");
        }
    }
    if (folder.empty()) {
        return usage("give the key folder");
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const struct group* entry = getgrnam(group.c_str());
    if (entry == nullptr) {
        std::cerr << "hx_api_keygen: unknown group \"" << group << "\"\n";
        return 2;
    }
    const gid_t gid = entry->gr_gid;
    const uid_t uid = geteuid();
    const gid_t ownGroup = getegid();

    zsys_handler_set(nullptr);
    umask(077);
    try {
        prepareFolder(folder, uid, gid, 0750);
        const std::string clients = folder + "/clients";
        prepareFolder(clients, uid, ownGroup, 0755);
        const std::vector<Pair> pairs = {
            {folder, "server.key_secret", 0600, ownGroup, folder, "server.key"},
            {folder, "hx_gui.key_secret", 0640, gid, clients, "hx_gui.key"},
            {folder, "hx_cmd.key_secret", 0640, gid, clients, "hx_cmd.key"},
        };
        for (const Pair& pair : pairs) {
            provision(pair, uid, ownGroup);
        }
    } catch (const Failure& failure) {
        std::cerr << "hx_api_keygen: " << failure.text << "\n";
        return 1;
    }
    return 0;
}
