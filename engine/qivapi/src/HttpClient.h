// One HTTP transfer of this library's own (the extended query, the pass-through)
// on an easy handle of the communication library's libcurl forwarders. Handles
// are made and released under the general lock; between the two the handle
// belongs to the one thread running the transfer.
#pragma once

#include "Internal.h"

#include "qivcomm.h"

#include <cstdint>
#include <string>

// Fields of the 614-byte network record.
inline constexpr std::size_t kNetProxyUsed = 4;
inline constexpr std::size_t kNetProxyAddress = 8;
inline constexpr std::size_t kNetProxyPort = 208;
inline constexpr std::size_t kNetProxyProtected = 210;
inline constexpr std::size_t kNetProxyUser = 214;
inline constexpr std::size_t kNetProxyPassword = 414;
inline constexpr std::size_t kNetTextSize = 200;

// libcurl option numbers (its stable ABI; the header is not used since libcurl
// is reached only through the forwarders).
inline constexpr std::int32_t kOptWriteData = 10001;
inline constexpr std::int32_t kOptUrl = 10002;
inline constexpr std::int32_t kOptProxy = 10004;
inline constexpr std::int32_t kOptProxyUserPwd = 10006;
inline constexpr std::int32_t kOptTimeout = 13;
inline constexpr std::int32_t kOptPostFields = 10015;
inline constexpr std::int32_t kOptHttpHeader = 10023;
inline constexpr std::int32_t kOptNoProgress = 43;
inline constexpr std::int32_t kOptPost = 47;
inline constexpr std::int32_t kOptProxyPort = 59;
inline constexpr std::int32_t kOptPostFieldSize = 60;
inline constexpr std::int32_t kOptSslVerifyPeer = 64;
inline constexpr std::int32_t kOptConnectTimeout = 78;
inline constexpr std::int32_t kOptHttpGet = 80;
inline constexpr std::int32_t kOptSslVerifyHost = 81;
inline constexpr std::int32_t kOptBufferSize = 98;
inline constexpr std::int32_t kOptNoSignal = 99;
inline constexpr std::int32_t kOptWriteFunction = 20011;
inline constexpr std::int32_t kOptXferInfoData = 10057;
inline constexpr std::int32_t kOptXferInfoFunction = 20219;
inline constexpr std::int32_t kOptCaInfo = 10065;
inline constexpr std::int32_t kOptCaInfoBlob = 40309;

// libcurl's struct curl_blob; with kBlobCopy libcurl keeps a copy of the bytes.
struct HttpBlob {
    const void* data;
    std::size_t len;
    unsigned int flags;
};
inline constexpr unsigned int kBlobCopy = 1;

// The proxy of a network record.
struct HttpProxy {
    bool used = false;
    std::string address;
    std::uint16_t port = 0;
    bool isProtected = false;
    std::string user;
    std::string password;

    static HttpProxy fromNetConfig(const void* record);
    bool operator==(const HttpProxy&) const = default;
};

class HttpHandle {
public:
    HttpHandle();
    ~HttpHandle();
    HttpHandle(const HttpHandle&) = delete;
    HttpHandle& operator=(const HttpHandle&) = delete;

    // False when the communication library or libcurl is missing.
    explicit operator bool() const { return m_handle != nullptr; }

    bool set(std::int32_t option, long value);
    bool set(std::int32_t option, const void* value);
    // Proxy host and port, and with proxy authentication the user and password
    // URL-escaped as the credentials; nothing when the proxy is not used.
    void applyProxy(const HttpProxy& proxy);
    bool addHeader(const char* line);
    bool useHeaders();
    // libcurl's code: 0 when the transfer completed.
    std::int32_t perform();

private:
    void* m_handle = nullptr;
    void* m_headers = nullptr;
};

// A response body collected piece by piece, with a NUL after the bytes, up to a
// limit: a server cannot make the engine grow without end.
struct HttpBody {
    explicit HttpBody(std::uint32_t most) : limit(most) {}
    ~HttpBody();
    HttpBody(const HttpBody&) = delete;
    HttpBody& operator=(const HttpBody&) = delete;

    // False, holding nothing, when the limit would be passed or memory runs out.
    bool append(const void* piece, std::size_t size);
    void clear();

    char* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t capacity = 0;
    std::uint32_t limit;
    bool failed = false;
};

// libcurl's write and progress callback types.
using HttpWriteFunction = std::size_t (*)(const char*, std::size_t, std::size_t, void*);
using HttpProgressFunction = int (*)(void*, std::int64_t, std::int64_t, std::int64_t, std::int64_t);

// The pass-through's progress and write callbacks, handed to libcurl.
QIVAPI_EXPORT int ProgressFnc(void* context, std::int64_t total, std::int64_t received, std::int64_t, std::int64_t);
QIVAPI_EXPORT std::size_t SaveDataToBuffer(const char* piece, std::size_t size, std::size_t count, void* context);
