// The requests of the signature updates on one easy handle. libcurl keeps a handle's TLS
// sessions and, for authorities given as a file, the store it parsed from them; a handle per
// request made each transfer do a full handshake and parse the whole system bundle again.
#pragma once

#include "HttpClient.h"

#include <memory>
#include <string>

// The authorities a transfer trusts: the file when there is one, else the text; neither
// leaves libcurl its default.
struct HttpTrust {
    std::string text;
    std::string file;
};

class HttpSession {
public:
    // privateFolder, root's alone, is where the authorities file is made (and at once
    // unlinked); without one the authorities go to libcurl as text.
    explicit HttpSession(const char* privateFolder);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // The installation's authorities are read again at the next request, and a file for new
    // ones is made in privateFolder; a session that outlives a run calls this when the next
    // run begins.
    void refresh(const char* privateFolder);
    // Qivapi_HTTPRequest's contract, on this session's handle.
    ZETRESULT request(INFO_NET_CONFIG* net, QIVAPI_HTTP_REQUEST* request);

private:
    const HttpTrust& authorities();

    std::string m_folder;
    std::unique_ptr<HttpHandle> m_http;
    HttpProxy m_proxy;
    HttpTrust m_trust;
    int m_file = -1;
    bool m_trusted = false;
};
