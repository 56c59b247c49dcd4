/*
 * Reads the server's CURVE key pair from a certificate file and turns it into a zcert_t. The pair
 * of the default folder is read once per process and shared by the two getters and
 * makeServerCertificate; other folders are read anew on each call. Decoded secrets are wiped after
 * use.
 */
#include "Tivor/ServiceAPI/ServerKeys.h"

#include "Tivor/ServiceAPIPost/BackendPost.h"

#include <Tivor/Base/AppDataPath.h>

#include <zmq.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace Tivor::ServiceAPI {

namespace {

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// Z85 turns 5 characters into 4 bytes, so 40 characters fill the 32-byte key exactly. The length
// is tested first because zmq_z85_decode writes as many bytes as the text stands for.
bool decodeKey(const std::string& z85, std::array<uint8_t, 32>& key)
{
    return z85.size() == 40 && zmq_z85_decode(key.data(), z85.c_str()) != nullptr;
}

} // namespace

std::optional<ServerKeyPair> loadServerKeyPair(const std::string& certificatePath)
{
    initMessaging();
    zcert_t* cert = zcert_load(certificatePath.c_str());
    if (cert == nullptr) {
        return std::nullopt;
    }
    ServerKeyPair pair{zcert_public_txt(cert), zcert_secret_txt(cert)};
    std::array<uint8_t, 32> secret{};
    // A certificate without a usable secret is refused: the text must decode and hold at least one
    // byte that is not zero.
    const bool hasSecret = decodeKey(pair.secretKey, secret)
        && std::any_of(secret.begin(), secret.end(), [](uint8_t b) { return b != 0; });
    explicit_bzero(secret.data(), secret.size());
    zcert_destroy(&cert);
    if (!hasSecret || pair.publicKey.size() != 40) {
        return std::nullopt;
    }
    return pair;
}

std::string defaultKeyFolder()
{
    return joinPath(AppDataPath::GetAppDataPath().toString(), "etc/keys");
}

namespace {
const ServerKeyPair& processKeyPair()
{
    // Initialized once, on first use. A failed load is kept too, as an empty pair, so a key file
    // added later is seen only after a restart.
    static const ServerKeyPair pair =
        loadServerKeyPair(joinPath(defaultKeyFolder(), "server.key_secret")).value_or(ServerKeyPair{});
    return pair;
}
} // namespace

const std::string& IPCServerGetPublicKey()
{
    return processKeyPair().publicKey;
}

const std::string& IPCServerGetSecretKey()
{
    return processKeyPair().secretKey;
}

std::string allowListFolder(const std::string& keyFolder)
{
    return joinPath(keyFolder, "clients");
}

// Returns null if the keys are missing or don't decode; otherwise the caller owns the certificate.
zcert_t* makeServerCertificate(const std::string& keyFolder)
{
    std::optional<ServerKeyPair> keys;
    if (keyFolder == defaultKeyFolder()) {
        if (!IPCServerGetSecretKey().empty()) {
            keys = ServerKeyPair{IPCServerGetPublicKey(), IPCServerGetSecretKey()};
        }
    } else {
        keys = loadServerKeyPair(joinPath(keyFolder, "server.key_secret"));
    }
    zcert_t* certificate = nullptr;
    std::array<uint8_t, 32> publicKey{};
    std::array<uint8_t, 32> secretKey{};
    if (keys && decodeKey(keys->publicKey, publicKey) && decodeKey(keys->secretKey, secretKey)) {
        certificate = zcert_new_from(publicKey.data(), secretKey.data());
    }
    explicit_bzero(secretKey.data(), secretKey.size());
    if (keys) {
        // Wipes only this local copy; the shared process pair stays in memory for later calls.
        explicit_bzero(keys->secretKey.data(), keys->secretKey.size());
    }
    return certificate;
}

} // namespace Tivor::ServiceAPI
