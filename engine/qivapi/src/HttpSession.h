// The requests of one signature update on one easy handle. libcurl keeps a handle's TLS
// sessions and, for authorities given as a file, the store it parsed from them; a handle per
// request made each of a run's transfers do a full handshake and parse the whole system
// bundle again.
#pragma once

#include "HttpClient.h"

#include <string>

// The authorities a transfer trusts: the file when there is one, else the text; neither
// leaves libcurl its default.
struct HttpTrust {
    std::string text;
    std::string file;
};

class HttpSession {
public:
    // privateFolder, root's alone, receives the authorities file for the session's life;
    // without one the authorities go to libcurl as text.
    explicit HttpSession(const char* privateFolder);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Qivapi_HTTPRequest's contract, on this session's handle.
    ZETRESULT request(INFO_NET_CONFIG* net, QIVAPI_HTTP_REQUEST* request);

private:
    const HttpTrust& authorities();

    std::string m_folder;
    HttpHandle m_http;
    HttpTrust m_trust;
    bool m_trusted = false;
};
