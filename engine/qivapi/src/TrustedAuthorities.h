// The authorities this library's own HTTPS transfers trust. The product's other HTTPS
// clients trust the system's store plus the installation's CA files in <data>/etc/ca/, and a
// signature source behind such a CA must be reachable from here as well.
#pragma once

#include <string>

inline constexpr const char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

// The data folder with its "/": APP_DATAPATH, else "./".
std::string dataFolder();

// The system bundle followed by every "*.pem" of caFolder, in name order, as one PEM text.
// Empty when the folder adds nothing (absent, empty, or one another user could write to,
// whose files would let that user choose what is trusted), so libcurl keeps its default.
std::string trustedAuthorities(const std::string& caFolder, const std::string& systemBundle = kSystemBundle);
