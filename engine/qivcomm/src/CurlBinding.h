// The libcurl entry points, bound by name when the library is loaded. libcurl is opened at run
// time rather than linked, so its header is not used: the few types and option numbers the
// library needs are declared here, with the values of libcurl's stable ABI.
#pragma once

#include <cstdint>

namespace qivcomm {

using CurlCode = int;
using CurlMCode = int;

struct CurlVersionInfo {
    int age;
    const char* version;
    unsigned int versionNumber;
};

struct CurlMessage {
    int msg;
    void* easy;
    union {
        void* whatever;
        CurlCode result;
    } data;
};

namespace opt {
constexpr int WriteData = 10001;
constexpr int Url = 10002;
constexpr int Proxy = 10004;
constexpr int ProxyUserPwd = 10006;
constexpr int Timeout = 13;
constexpr int PostFields = 10015;
constexpr int HttpHeader = 10023;
constexpr int WriteFunction = 20011;
constexpr int FollowLocation = 52;
constexpr int ProxyPort = 59;
constexpr int PostFieldSize = 60;
constexpr int SslVerifyPeer = 64;
constexpr int ConnectTimeout = 78;
constexpr int SslVerifyHost = 81;
constexpr int NoSignal = 99;
constexpr int IpResolve = 113;
constexpr int TimeoutMs = 155;
} // namespace opt

constexpr int kInfoResponseCode = 0x200002;
constexpr int kGlobalAll = 3;
constexpr int kVersionFourth = 3;
constexpr int kMessageDone = 1;
// 7.20.0 and later run the multi interface; older ones the blocking transfer.
constexpr unsigned kLastOldVersion = 0x713FF;

struct CurlApi {
    CurlVersionInfo* (*version_info)(int);
    void* (*easy_init)();
    void (*easy_cleanup)(void*);
    void* (*easy_duphandle)(void*);
    void (*easy_reset)(void*);
    CurlCode (*easy_setopt)(void*, int, ...);
    CurlCode (*easy_getinfo)(void*, int, ...);
    CurlCode (*easy_perform)(void*);
    void* (*slist_append)(void*, const char*);
    void (*slist_free_all)(void*);
    void (*global_cleanup)();
    CurlCode (*global_init)(long);
    char* (*easy_escape)(void*, const char*, int);
    void (*free)(void*);
    void* (*multi_init)();
    CurlMCode (*multi_cleanup)(void*);
    CurlMCode (*multi_add_handle)(void*, void*);
    CurlMCode (*multi_remove_handle)(void*, void*);
    CurlMCode (*multi_perform)(void*, int*);
    CurlMCode (*multi_socket_action)(void*, int, int, int*);
    CurlMCode (*multi_fdset)(void*, void*, void*, void*, int*);
    CurlMCode (*multi_wait)(void*, void*, unsigned, int, int*); // optional: before 7.28
    CurlMessage* (*multi_info_read)(void*, int*);
    CurlMCode (*multi_setopt)(void*, int, ...);
};

// The bound entry points; valid between a successful loadCurl and the last freeCurl.
const CurlApi& curl();

// Maps any libcurl failure to the library's failure code. It records and prints nothing:
// a failure surfaces only through the request's result and status.
int32_t curl2Comm_Error(const char* operation, bool multi, int code);

} // namespace qivcomm
