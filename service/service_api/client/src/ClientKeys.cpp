/*
 * Reads key files in CZMQ's certificate format and turns them into the key set a client connects
 * with. A client needs two files from one folder: the server's public key and its own key pair.
 * Functions that can fail return an error text that starts with the path, and an empty string
 * means success.
 */
#include "Tivor/ServiceAPIClient/ClientKeys.h"

#include <czmq.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tivor::ServiceAPI {

std::string readCertificateFile(const std::string& path, std::string& publicKey, std::string& secretKey)
{
    // CZMQ's loader says only that it failed; opening the file first tells the user why.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return path + ": " + std::strerror(errno);
    }
    close(fd);
    zsys_handler_set(nullptr);
    zcert_t* certificate = zcert_load(path.c_str());
    if (certificate == nullptr) {
        return path + ": not a certificate file";
    }
    publicKey = zcert_public_txt(certificate);
    secretKey = zcert_secret_txt(certificate);
    if (secretKey == std::string(CertificatesInfo::KeyLength, '0')) {
        secretKey.clear();
    }
    zcert_destroy(&certificate);
    return {};
}

std::string loadClientKeys(const std::string& dir, const std::string& clientName, CertificatesInfo& certificates)
{
    // Adds the separator only where it is needed: "keys" becomes "keys/", "keys/" stays, and an
    // empty folder stays empty so that the paths are relative.
    const std::string folder = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    std::string serverPublic;
    std::string unused;
    const std::string serverPath = folder + "server.key";
    if (std::string error = readCertificateFile(serverPath, serverPublic, unused); !error.empty()) {
        return error;
    }
    std::string clientPublic;
    std::string clientSecret;
    const std::string clientPath = folder + clientName + ".key_secret";
    if (std::string error = readCertificateFile(clientPath, clientPublic, clientSecret); !error.empty()) {
        return error;
    }
    if (clientSecret.empty()) {
        return clientPath + ": no secret key";
    }
    // Filled as a local copy and assigned only after both setters accept their keys, so a failure
    // leaves the caller's certificates as they were.
    CertificatesInfo loaded;
    if (loaded.setServerKey(serverPublic.c_str()) != 0) {
        return serverPath + ": bad public key";
    }
    if (loaded.setCertificate(clientPublic.c_str(), clientSecret.c_str()) != 0) {
        return clientPath + ": bad key pair";
    }
    certificates = loaded;
    return {};
}

std::string dataFolderHint(const std::string& dataFolder)
{
    std::string folder = dataFolder;
    // Trailing slashes go, so "/data//" is shown as "/data"; the size check keeps a plain "/" from
    // becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return " (data folder " + folder + "; set APP_DATAPATH to use another)";
}

} // namespace Tivor::ServiceAPI
