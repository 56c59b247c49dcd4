/*
 * Turns a connection string into the fields of CSettings. Init splits the text into tokens and
 * reads key after key through small helpers that differ in how they treat a missing or zero value;
 * input it cannot work with is rejected by an exception. The order matters: proxy access settles
 * the authentication type and pool size, the temp folder is checked before the web-security group
 * receives it, and that group has the last word on the async threads, which in turn decide about
 * libcurl. Init also stores a process-wide flag and makes a trial file in each temp folder it
 * checks.
 */
#include "Settings.h"

#include "RAVOException.h"
#include "TempPath.h"
#include "drx/File.h"
#include "drx/Trace.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <unistd.h>

namespace RAVOSDK {

std::atomic<bool> g_bBlockFirstAuthentication{true};

namespace {

// Goes into the credential text, where the CredentialText test expects this exact value.
constexpr const char* kLibraryVersion = "8.02.0001.4";
constexpr const char* kDefaultUri = "/ZiroRororeziRA/ZiroRororeziRA.dll?DoNewRequest";
// The resolver service's DNS-over-HTTP endpoint, under the reserved domain of
// the product's built-in hosts.
constexpr const char* kDefaultDnsOverHttpServer = "dns.tivor.example";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Replaces the value of every pair whose name is one of the given ones,
// following the connection string's own rules for pairs and quotes.
std::string ReplaceValues(const std::string& text, std::initializer_list<const char*> names,
                          const std::string& replacement)
{
    std::string out;
    size_t start = 0;
    // The comparison includes the end of the text so that a trailing ';' yields one last empty
    // pair and "a;" comes back as "a;".
    while (start <= text.size()) {
        size_t end = start;
        bool quoted = false;
        for (; end < text.size(); ++end) {
            // A ';' between quotes belongs to the value. With an unclosed quote the rest of the
            // text counts as one pair.
            if (text[end] == '"')
                quoted = !quoted;
            else if (text[end] == ';' && !quoted)
                break;
        }
        std::string pair = text.substr(start, end - start);
        // Only the first separator splits name from value, so a later '=' or ':' stays in the
        // value. A pair without a separator is copied unchanged.
        size_t cut = pair.find_first_of("=:");
        if (cut != std::string::npos) {
            size_t first = 0;
            while (first < cut && IsBlank(pair[first]))
                ++first;
            size_t last = cut;
            while (last > first && IsBlank(pair[last - 1]))
                --last;
            std::string name = pair.substr(first, last - first);
            for (const char* secret : names) {
                if (::strcasecmp(name.c_str(), secret) == 0) {
                    // Keeps the name, its blanks and the separator, and drops the whole value with
                    // its quotes. The outer loop goes on, so a repeated key is replaced each time
                    // it occurs.
                    pair = pair.substr(0, cut + 1) + replacement;
                    break;
                }
            }
        }
        out += pair;
        if (end >= text.size())
            break;
        out += ';';
        start = end + 1;
    }
    return out;
}

// Zero means "not given" here: a missing key, a text without a number and an explicit 0 all end in
// the fallback, so ConnectRetries=0 gives 1. Negative numbers are kept.
void GetInt64(const drx::CTokenString& tokens, const char* name, int64_t& value, int64_t fallback)
{
    std::string text;
    value = tokens.Get(name, text) ? ParseSettingNumber(text) : 0;
    if (value == 0)
        value = fallback;
}

// A missing key gives the fallback, but a given 0 is kept unless zeroIsDefault is set.
// HttpConnPoolSize=0 therefore stays 0, while AsyncQueueSizeLimit=0 becomes 500.
void GetUInt(const drx::CTokenString& tokens, const char* name, uint32_t& value, uint32_t fallback,
             bool zeroIsDefault)
{
    std::string text;
    if (!tokens.Get(name, text)) {
        value = fallback;
        return;
    }
    // The narrowing keeps the low 32 bits, so 4294967297 becomes 1. The zero test below sees the
    // narrowed value.
    value = static_cast<uint32_t>(ParseSettingNumber(text));
    if (zeroIsDefault && value == 0)
        value = fallback;
}

void GetBool(const drx::CTokenString& tokens, const char* name, bool& value, bool fallback)
{
    // The fallback goes in first because the result of Get is ignored; it stands when the key is
    // missing.
    value = fallback;
    tokens.Get(name, value);
}

// Code 2 marks a rejected connection string. Init does not catch the exception, so the fields set
// before the rejected key keep their new values.
[[noreturn]] void Reject(const std::string& message)
{
    throw CGeneralError(message, 2);
}

} // namespace

// An empty token list with the separators Init uses; Init replaces it.
CSettings::CSettings() : m_tokens(std::string(), ';', "=:") {}

// The mask has a fixed length, so the log does not show how long the secret was.
std::string CSettings::MaskSecrets(const std::string& connectionString)
{
    return ReplaceValues(connectionString, {"ProxyPassword", "LicenseKey"}, "********");
}

// Proves write access by making a file rather than by reading permission bits. The folder must end
// in '/' as Init passes it, and keyName only serves the message, telling the user which key to
// change.
void CSettings::CheckAccess(const std::string& folder, const char* keyName) const
{
    // A unique name made with an exclusive, no-follow create: a fixed name in
    // a shared folder could be a planted link the write would follow.
    bool written = false;
    try {
        drx::CFile probe;
        std::string path;
        if (probe.CreateTempFile(folder, "vxeng_test", "tmp", path, 3)) {
            probe.Close();
            ::unlink(path.c_str());
            // Set only after the file was made and closed, so a false return and a CFile exception
            // lead to the same rejection below.
            written = true;
        }
    } catch (const drx::CFile::CException&) {
        written = false;
    }
    if (!written) {
        // snprintf cuts a longer folder name to the buffer and still ends the text with a zero.
        char message[8192];
        std::snprintf(message, sizeof message,
                      "Could not access temporary directory %s, please check the access rights or change the "
                      "location using %s=<Directory> in the Connection String",
                      folder.c_str(), keyName);
        Reject(message);
    }
}

void CSettings::Init(const char* connectionString)
{
    std::string text = connectionString ? connectionString : "";
    DrxTrace("CSettings::Init() - Connection string:\n%s", MaskSecrets(text).c_str());
    // A second Init keeps the ticket, so pointers handed out by GetTicketInfo still refer to the
    // same object.
    if (!m_ticket)
        m_ticket = drx::CObjectPoolAllocator<CTicketInfo>::s_ObjectPool.Alloc();
    m_tokens = drx::CTokenString(text, ';', "=:");
    const drx::CTokenString& t = m_tokens;

    GetBool(t, "PersistentSession", m_bPersistentSession, false);
    {
        std::string value;
        // Read without the helpers because 0 is a valid choice here and negative numbers count as
        // 0. The value is provisional: the web-security group may still change it.
        m_nAsyncThreads = t.Get("AsyncThreads", value) ? static_cast<int32_t>(ParseSettingNumber(value)) : 1;
        if (m_nAsyncThreads <= 0)
            m_nAsyncThreads = 0;
    }
    GetUInt(t, "AsyncConcurrentConnections", m_nAsyncConcurrentConnections, 100, true);
    GetUInt(t, "AsyncQueueSizeLimit", m_nAsyncQueueSizeLimit, 500, true);
    GetBool(t, "UseLibcurl", m_bUseLibcurl, true);
    GetInt64(t, "Port", m_nPort, 80);
    // The server address has no default, so a missing key and an empty value are both rejected.
    if (!t.Get("ServerAddress", m_sServerAddress) || m_sServerAddress.empty())
        Reject("ServerAddress not specified or invalid");
    t.Get("ServerName", m_sServerName);
    if (!t.Get("URI", m_sURI) || m_sURI.empty())
        m_sURI = kDefaultUri;
    GetInt64(t, "ConnectTimeout", m_nConnectTimeout, 10000);
    GetInt64(t, "ConnectRetries", m_nConnectRetries, 1);
    GetInt64(t, "RequestRetries", m_nRequestRetries, 3);
    GetInt64(t, "ProtocolRetries", m_nProtocolRetries, 5);
    GetInt64(t, "SendTimeout", m_nSendTimeout, 5000);
    GetInt64(t, "ReceiveTimeout", m_nReceiveTimeout, 10000);
    GetInt64(t, "RequestTimeout", m_nRequestTimeout, 20000);
    GetBool(t, "Trace", m_bTrace, false);
    GetUInt(t, "ProxyPort", m_nProxyPort, 80, true);
    {
        std::string auth;
        // A missing key means no authentication. An unknown word is rejected even when ProxyAccess
        // is off, since the access key is read only later.
        m_nProxyAuthType = eProxyNoAuth;
        if (t.Get("ProxyAuth", auth)) {
            if (::strcasecmp(auth.c_str(), "NTLM") == 0)
                m_nProxyAuthType = eProxyNTLM;
            else if (::strcasecmp(auth.c_str(), "Basic") == 0)
                m_nProxyAuthType = eProxyBasic;
            else if (::strcasecmp(auth.c_str(), "NoAuth") == 0)
                m_nProxyAuthType = eProxyNoAuth;
            else
                Reject("Invalid proxy authentication");
        }
    }
    t.Get("ProxyServerAddress", m_sProxyAddress);
    if (!t.Get("DnsOverHttpServer", m_sDnsOverHttpServer) || m_sDnsOverHttpServer.empty())
        m_sDnsOverHttpServer = kDefaultDnsOverHttpServer;
    t.Get("ProxyUserName", m_sProxyUserName);
    t.Get("ProxyPassword", m_sProxyPassword);
    t.Get("ProxyUserDomain", m_sProxyUserDomain);
    // Without proxy access the type parsed above is overridden, so ProxyAuth=basic alone ends as
    // eProxyNone.
    GetBool(t, "ProxyAccess", m_bProxyAccess, false);
    if (!m_bProxyAccess)
        m_nProxyAuthType = eProxyNone;
    GetUInt(t, "HttpConnPoolSize", m_nHttpConnPoolSize, 1000, false);
    GetUInt(t, "HttpConnPoolIdleTime", m_nHttpConnPoolIdleTime,
            static_cast<uint32_t>(m_extSettings.m_nConnectionPoolIdleTime), false);
    bool forcePool = false;
    GetBool(t, "ForceHttpConnPool", forcePool, false);
    // A proxy switches connection pooling off unless ForceHttpConnPool asks for it. This must come
    // after the pool size was read, or the key would overwrite the 0.
    if (m_bProxyAccess && !forcePool)
        m_nHttpConnPoolSize = 0;

    std::string licenseKey;
    t.Get("LicenseKey", licenseKey);
    m_sCredential = licenseKey;
    // Exactly one ':' is added where the key has none at its end, so "KEY" and "KEY:" give the
    // same start. An empty key leaves a leading ':'.
    if (m_sCredential.empty() || m_sCredential.back() != ':')
        m_sCredential += ':';
    m_sCredential += std::string("SDK_VERSION=") + kLibraryVersion + ":SDK_PLATFORM=debian:LOCAL_SETTINGS=";
    // Taken from the raw text, so keys unknown to Init travel along too. The proxy password is
    // emptied but the licence key stays. Commas become blanks here only; ClientInfo is appended
    // afterwards as given.
    std::string localSettings = ReplaceValues(text, {"ProxyPassword"}, "");
    std::replace(localSettings.begin(), localSettings.end(), ',', ' ');
    m_sCredential += localSettings;
    std::string clientInfo;
    if (t.Get("ClientInfo", clientInfo))
        m_sCredential += ":" + clientInfo;

    GetUInt(t, "ValidateConnectionInterval", m_nValidateConnectionInterval, 60, false);
    // The key counts in units a thousand times larger than the member: 2 is stored as 2000, and 0
    // stays 0.
    m_nValidateConnectionInterval *= 1000;
    GetUInt(t, "SleepMode", m_nSleepMode, 0, false);
    {
        bool block = true;
        GetBool(t, "BlockFirstAuthentication", block, true);
        // Without the key this stores true and so undoes an earlier 0. It happens before the
        // folder checks, so a string rejected there has already changed the flag.
        g_bBlockFirstAuthentication.store(block);
    }

    // Only a missing key falls back to the system's folder. "TempDir=" stays empty, gets no slash
    // and is rejected below, instead of turning into the root folder.
    bool tempDirGiven = t.Get("TempDir", m_sTempDir);
    if (!tempDirGiven)
        m_sTempDir = GetTempPath();
    if (!m_sTempDir.empty() && m_sTempDir.back() != '/')
        m_sTempDir += '/';
    if (m_sTempDir.empty())
        Reject("Invalid temprorary directory, please check the access rights to you default temp directory or "
               "change the location using TempDir=<Directory> in the Connection String");
    CheckAccess(m_sTempDir, "TempDir");
    // These folders are only checked, and only when given; no member keeps them.
    for (const char* key : {"ZipTempDir", "ImageTempDir"}) {
        std::string folder;
        if (t.Get(key, folder)) {
            if (folder.empty() || folder.back() != '/')
                folder += '/';
            CheckAccess(folder, key);
        }
    }

    GetBool(t, "BackgroundConnection", m_bBackgroundConnection, true);
    GetUInt(t, "BestCenterTestRetries", m_nBestCenterTestRetries, 3, false);
    GetBool(t, "BestCenterPing", m_bBestCenterPing, false);
    GetUInt(t, "PingHistoryWinSize", m_nPingHistoryWinSize, 1, false);
    // The window size counts only with BestCenterPing on; otherwise a given 9 is reset to 1.
    if (!m_bBestCenterPing)
        m_nPingHistoryWinSize = 1;
    GetUInt(t, "PingSwapThreshold", m_nPingSwapThreshold, 50, false);
    GetBool(t, "UsePollSocket", m_bUsePollSocket, false);
    GetBool(t, "FdSetValidation", m_bFdSetValidation, true);
    GetUInt(t, "NetworkConcurrency", m_nNetworkConcurrency, 0, false);

    // The statistics server's keys: parsed; no listening socket is opened.
    GetBool(t, "StatServerDisabled", m_bStatServerDisabled, false);
    GetUInt(t, "StatServerPort", m_nStatServerPort, 0, false);
    t.Get("StatsServerBindingAddress", m_sStatsServerBindingAddress);
    GetUInt(t, "CpuConcurrency", m_nCpuConcurrency, 0, false);

    // Runs after the folder check and the proxy rules because it takes their results, and it may
    // change the pool size and the thread count.
    m_rozIzu.Init(t, m_sTempDir, m_nHttpConnPoolSize, m_nAsyncThreads);
    // Must follow the call above, which may have switched the threads on or off. Async threads
    // force libcurl on, so UseLibcurl=0 takes effect only with a thread count of 0.
    if (m_nAsyncThreads != 0)
        m_bUseLibcurl = true;
}

} // namespace RAVOSDK
