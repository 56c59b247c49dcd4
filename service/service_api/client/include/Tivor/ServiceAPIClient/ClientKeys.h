#pragma once

#include <Tivor/ServiceAPIClient/CertificatesInfo.h>

#include <string>

namespace Tivor::ServiceAPI {

// The keys of one CZMQ certificate file as 40-character Z85 texts (a public file gives an
// empty secret key). Empty text on success, else "<path>: <reason>".
std::string readCertificateFile(const std::string& path, std::string& publicKey, std::string& secretKey);

// The client's CURVE material from a provisioned key folder: the server's public key from
// <dir>/server.key and the client's pair from <dir>/<clientName>.key_secret. Empty text on
// success, else "<path>: <reason>"; the certificates are then untouched.
std::string loadClientKeys(const std::string& dir, const std::string& clientName, CertificatesInfo& certificates);

// What a tool adds to a failure to read its keys: the data folder it looked in and the variable
// that moves it, " (data folder <data>; set APP_DATAPATH to use another)". A run of the product
// beside the system's has its keys elsewhere, and the path alone does not say why.
std::string dataFolderHint(const std::string& dataFolder);

} // namespace Tivor::ServiceAPI
