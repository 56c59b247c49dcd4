#pragma once

// The target of every HTTP client: host, address, port, path, the user for
// Basic authorisation of static downloads, and the proxy to go through.

#include <cstdint>
#include <string>

namespace drx::http {

struct ProxyConfig {
    std::string address;
    uint32_t port = 0;
    std::string userName;
    std::string password;
    std::string domain; // stored and copied; no client sends it
};

class DRXURL {
public:
    enum SchemeType : int32_t {
        eUnknown = -1,
        eFtp = 0,
        eGopher = 1,
        eHttp = 2,
        eHttps = 3,
        eSocks = 4,
        eFile = 5,
        eMailto = 6,
        eNews = 7,
    };

    DRXURL(SchemeType scheme = eHttp, uint32_t port = 80) : m_scheme(scheme), m_nPort(port) {}

    // Exact names; "ftp" and "mailto" are not accepted and give -1.
    void SetScheme(const std::string& name);
    void SetScheme(SchemeType scheme) { m_scheme = scheme; }
    SchemeType GetSchemeType() const { return m_scheme; }
    std::string GetSheme() const;

    void SetHostName(const std::string& name) { m_hostName = name; }
    void SetIP(const std::string& ip) { m_ip = ip; }
    void SetPath(const std::string& path) { m_path = path; }
    std::string GetHostName() const { return m_hostName; }
    std::string GetIP() const { return m_ip; }
    std::string GetPathName() const { return m_path; }
    void SetUserName(const char* name)
    {
        if (name)
            m_userName = name;
    }
    void SetUserPassword(const char* password)
    {
        if (password)
            m_userPassword = password;
    }
    std::string GetUserName() const { return m_userName; }
    std::string GetUserPassword() const { return m_userPassword; }
    void SetPortNumber(uint32_t port) { m_nPort = port; }
    uint32_t GetPortNumber() const { return m_nPort; }
    void setProxyConfig(const ProxyConfig& proxy) { m_proxy = proxy; }
    const ProxyConfig& proxyConfig() const { return m_proxy; }

    // scheme://host[:port]path; never the address, user information or proxy.
    std::string GetFullRURLPath() const;

private:
    SchemeType m_scheme;
    uint32_t m_nPort;
    std::string m_hostName;
    std::string m_ip;
    std::string m_path;
    std::string m_userName;
    std::string m_userPassword;
    ProxyConfig m_proxy;
};

} // namespace drx::http
