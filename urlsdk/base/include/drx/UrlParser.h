#pragma once

// URL normalisation: the normalised form identifies a web address throughout
// the library (cache keys, resolver keys, resolver requests). Also the legacy
// splitter, the run-time library loader and the IDN host converter.

#include "drx/RefCount.h"

#include <string>

namespace drx {

// Thrown by value by the URL parser; callers format it as "%s - %s".
class CUrlException {
public:
    CUrlException(std::string function, std::string message)
        : m_function(std::move(function)), m_message(std::move(message))
    {
    }
    const std::string& GetFunction() const { return m_function; }
    const std::string& GetMessage() const { return m_message; }

private:
    std::string m_function;
    std::string m_message;
};

// The URL with the password of its user information replaced by "***", for
// error texts and traces.
std::string MaskUrlPassword(const std::string& url);

class CNewUrlParser : public CRefCountNumber {
public:
    static const char* const protocolStr[7];
    static const int defaultPort[7];
    static constexpr const char* kPasswordMask = "***";

    // Parses at once; a CUrlException leaves the constructor.
    CNewUrlParser(const std::string& url, bool validateHost);
    CNewUrlParser(const CNewUrlParser& other);
    ~CNewUrlParser() override = default;
    CNewUrlParser& operator=(const CNewUrlParser&) = delete;

    virtual std::string DebugString() const;

    void ParseUrlStr(const std::string& url);
    void DecodeURL();
    void NormalizeHost();
    void NormalizeIPV6();
    void NormalizePath();
    void SetPathTokens();
    void NormalizeQueryString();
    void SortQueryString();
    void CreateNormalizedUrl();
    static int whichProtocol(const std::string& scheme);

    bool IsIP() const { return m_bIsIP; }
    bool IsIPv6() const { return m_bIsIPv6; }
    const std::string& GetRawUrl() const { return m_rawUrl; }
    const std::string& GetNormalizedUrl() const { return m_normalizedUrl; }
    int GetProtocol() const { return m_nProtocol; }
    const std::string& GetHost() const { return m_host; }
    void SetHost(const std::string& host) { m_host = host; }
    const std::string& GetRawHost() const { return m_rawHost; }
    int32_t GetHostTokens() const { return m_nHostTokens; }
    void SetHostTokens(int32_t tokens) { m_nHostTokens = tokens; }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetRawPath() const { return m_rawPath; }
    int32_t GetPathTokens() const { return m_nPathTokens; }
    const std::string& GetRawQuery() const { return m_rawQuery; }
    const std::string& GetNormalizedQuery() const { return m_normalizedQuery; }
    const std::string& GetRawFragment() const { return m_rawFragment; }
    const std::string& GetUserName() const { return m_userName; }
    const std::string& GetUserPassword() const { return m_userPassword; }
    int32_t GetPort() const { return m_nPort; }

protected:
    bool m_bIsIP = false;
    bool m_bIsIPv6 = false;
    bool m_bValidateHost;
    std::string m_rawUrl;
    std::string m_normalizedUrl;
    int m_nProtocol = 6;
    std::string m_host;
    std::string m_rawHost;
    int32_t m_nHostTokens = 4;
    std::string m_path;
    std::string m_rawPath;
    int32_t m_nPathTokens = 0;
    std::string m_rawQuery;
    std::string m_normalizedQuery;
    std::string m_rawFragment;
    std::string m_userName;
    std::string m_userPassword;
    int32_t m_nPort = 80;
};

// Legacy splitter of user, password, host, port text and first path segment.
class CUrlParser {
public:
    bool Parse(const std::string& url);
    bool ParseDomain(const std::string& text);
    bool ParsePath(const std::string& text);
    static bool Decode(const std::string& in, std::string& out);

    const std::string& GetUser() const { return m_user; }
    const std::string& GetPassword() const { return m_password; }
    const std::string& GetHost() const { return m_host; }
    const std::string& GetPort() const { return m_port; }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_user;
    std::string m_password;
    std::string m_host;
    std::string m_port;
    std::string m_path;
};

// The byte of two hexadecimal digits, or 0xFF when either is none.
char hex2ascii(char high, char low);

class CDynamicLoader {
public:
    CDynamicLoader() = default;
    CDynamicLoader(const CDynamicLoader&) = delete;
    CDynamicLoader& operator=(const CDynamicLoader&) = delete;
    virtual ~CDynamicLoader();
    // dlopen with immediate binding and global symbols; traces and returns
    // false on failure. "libidn.so" falls back to Debian's versioned name.
    virtual bool Load(const char* path);
    void* GetSymbol(const char* name) const;
    void* GetHandle() const { return m_pHandle; }

private:
    void* m_pHandle = nullptr;
};

class CLibIDNConvertor : public CDynamicLoader, public virtual CRefCountNumber {
public:
    using IdnaToAsciiLz = int (*)(const char* input, char** output, int flags);

    // The owner resolves the routine after Load; without it nothing converts. flags is the
    // routine's third argument (0 for libidn; the processing flags for libidn2).
    void SetRoutine(IdnaToAsciiLz routine, int flags = 0)
    {
        m_pIdnaToAsciiLz = routine;
        m_flags = flags;
    }
    IdnaToAsciiLz GetRoutine() const { return m_pIdnaToAsciiLz; }
    // The host is read in the caller's LC_CTYPE and replaced by its ASCII form.
    bool Convert(std::string& host) const;

    // A converter over the system's IDN library: UTS #46 non-transitional processing of
    // UTF-8 hosts through libidn2 as browsers do, else libidn (IDNA2003) when libidn2 is
    // missing; null when neither can be loaded.
    static CRefCount<CLibIDNConvertor> LoadSystem();

private:
    IdnaToAsciiLz m_pIdnaToAsciiLz = nullptr;
    int m_flags = 0;
};

} // namespace drx
