#pragma once

#include <czmq.h>

#include <optional>
#include <string>

namespace Tivor::ServiceAPI {

// The server's CURVE key pair as two 40-character Z85 texts.
struct ServerKeyPair {
    std::string publicKey;
    std::string secretKey;
};

// Reads a CZMQ secret certificate file. Nothing when it is missing, unreadable or holds no
// valid pair.
std::optional<ServerKeyPair> loadServerKeyPair(const std::string& certificatePath);

// "<data>/etc/keys" of the data folder the process resolves.
std::string defaultKeyFolder();

// The pair of "<data>/etc/keys/server.key_secret", read on first use and kept for the process.
// Empty texts when the file could not be read.
const std::string& IPCServerGetPublicKey();
const std::string& IPCServerGetSecretKey();

// The folder of client public certificates allowed to connect: "<keyFolder>/clients".
std::string allowListFolder(const std::string& keyFolder);

// The server certificate from "<keyFolder>/server.key_secret" (the process's cached pair for the
// default folder); nothing when the pair is missing or invalid. Secret copies are wiped.
zcert_t* makeServerCertificate(const std::string& keyFolder);

} // namespace Tivor::ServiceAPI
