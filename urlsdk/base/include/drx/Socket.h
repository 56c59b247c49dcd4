/*
 * Wraps one socket descriptor, IP or Unix-domain, together with its four time-outs and a read
 * buffer, and supplies the name lookup and address text conversion that go with it. An object gets
 * its descriptor from the constructor, Create, CreateUnix or Attach, and is then bound and
 * listened on, or connected, before data moves. Host names are resolved through a replaceable
 * function pointer, which writes into a record that ResolverRecord lays out in one block of
 * memory. Errors have an exception type of their own, derived from the library's API exception.
 */
#pragma once

// The base library's socket: non-blocking underneath, blocking calls with
// per-socket time-outs, waiting in one-second steps so a base-library thread
// can be cancelled while it waits.

#include "drx/Buffer.h"
#include "drx/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

namespace drx {

class DRXSocketExcep : public DRXApiExcep {
public:
    DRXSocketExcep() : DRXApiExcep(0, true) {}
    DRXSocketExcep(long code, bool trace) : DRXApiExcep(code, trace) {}
};

// What a host-name resolver fills: the canonical name and, in the array the
// caller places directly after the record, IPv4 addresses in network order.
// Callers reserve 8 bytes per requested address, so a writer of 64-bit slots
// cannot overrun either.
struct IPBufferArray {
    char name[1024];
    uint32_t* addresses;
};

// A record with room for its addresses directly behind it, 8 bytes per address.
class ResolverRecord {
public:
    // A capacity of zero or less still reserves one slot. A capacity of 4 puts 32 bytes behind the
    // record, enough for four 64-bit writes. The vector zeroes its bytes, so the name starts out
    // empty.
    explicit ResolverRecord(int32_t capacity)
        : m_storage(sizeof(IPBufferArray) + 8 * static_cast<size_t>(std::max(capacity, 1)))
    {
        // Must be set before a resolver gets the record, as the resolver writes through this
        // pointer. It leads into this object's own vector and is valid only as long as that
        // storage is.
        record()->addresses = reinterpret_cast<uint32_t*>(m_storage.data() + sizeof(IPBufferArray));
    }
    IPBufferArray* record() { return reinterpret_cast<IPBufferArray*>(m_storage.data()); }

private:
    std::vector<unsigned char> m_storage;
};

// (host, record, capacity) -> addresses written, 0 for none, negative on failure.
using DRXGetHostByNameFunc = int32_t (*)(const char* host, IPBufferArray* record, int32_t capacity);
// Any function of this signature can be put here, DRXBuiltinGetHostByName included.
extern DRXGetHostByNameFunc g_DRX_gethostbyname;
int32_t DRXBuiltinGetHostByName(const char* host, IPBufferArray* record, int32_t capacity);

class DRXSocket {
public:
    // Separate bits, so that one int mode can ask for several conditions: eRead | eWrite is 3.
    enum WaitMode { eRead = 1, eWrite = 2, eExcept = 4 };

    DRXSocket() = default;
    // Takes the number as it is, without a system call; family and type stay 0.
    explicit DRXSocket(unsigned int descriptor) : m_nSocket(static_cast<int>(descriptor)) {}
    // Swallows a failing close, but lets a cancel unwind on.
    virtual ~DRXSocket() noexcept(false);
    // Two objects holding one descriptor would each close it, the second perhaps after the system
    // had given the number to another file.
    DRXSocket(const DRXSocket&) = delete;
    DRXSocket& operator=(const DRXSocket&) = delete;

    virtual bool Accept(DRXSocket& out, sockaddr* address, int* addressLength);
    // Called from the base destructor, this would run DRXSocket's own version, since the derived
    // part is gone by then. A derived class with closing work of its own needs it in its own
    // destructor.
    virtual void Close();

    void Create(unsigned int port, const char* address, int type);
    void CreateUnix(const char* path, int type);
    void Attach(unsigned int descriptor);
    int Detach();
    int GetSocket() const { return m_nSocket; }

    void Bind(unsigned int port, const char* address);
    void Bind(const sockaddr* address, int length);
    void BindUnix(const char* path);
    bool Connect(const char* host, unsigned int port);
    bool Connect(const sockaddr* address, int length);
    bool ConnectUnix(const char* path);
    void Listen(int backlog);

    void SetReceiveTimeout(unsigned int ms) { m_nReceiveTimeout = ms; }
    void SetSendTimeout(unsigned int ms) { m_nSendTimeout = ms; }
    void SetConnectTimeout(unsigned int ms) { m_nConnectTimeout = ms; }
    void SetAcceptTimeout(unsigned int ms) { m_nAcceptTimeout = ms; }
    unsigned int GetReceiveTimeout() const { return m_nReceiveTimeout; }
    unsigned int GetSendTimeout() const { return m_nSendTimeout; }
    unsigned int GetConnectTimeout() const { return m_nConnectTimeout; }
    unsigned int GetAcceptTimeout() const { return m_nAcceptTimeout; }
    void SetReuseAddress(bool reuse) { m_bReuseAddress = reuse; }
    // Static, so a change applies to all sockets of the process, not to one object.
    static void SetPollSocket(bool usePoll) { m_bUsePollSocket = usePoll; }
    static void SetFdSetValidation(bool validate) { m_bFdSetValidation = validate; }

    // Options of another protocol layer need their level passed: TCP_NODELAY, for one, goes with
    // IPPROTO_TCP.
    void SetSockOpt(int option, const void* value, int length, int level = SOL_SOCKET);
    void GetSockOpt(int option, void* value, int* length, int level = SOL_SOCKET);
    void IOCtl(long command, unsigned int* argument);
    void GetPeerName(sockaddr* address, unsigned int* length);
    void GetSockName(sockaddr* address, unsigned int* length);
    void GetPeerName(std::string& address, unsigned int& port);
    void GetSockName(std::string& address, unsigned int& port);
    void ValidateFd();
    [[noreturn]] static void ThrowExcep(bool trace);

    bool Select(int mode, unsigned int timeoutMs);
    bool Poll(int mode, unsigned int timeoutMs);

    // The count is unsigned, so callers cannot test it for a negative error value.
    unsigned int Send(const char* data, unsigned int length, int flags = 0);
    unsigned int SendString(const char* text, int flags = 0);
    unsigned int _Receive(char* buffer, unsigned int length, int flags = 0, unsigned int attempts = 0);
    unsigned int Receive(char* buffer, unsigned int length, int flags = 0, unsigned int attempts = 0);
    bool FillBuffer(int flags = 0);
    bool ReadLineEx(std::string& line, int maxLength = -1, int flags = 0);
    bool ReadMimeHeaderEx(std::string& header, int maxLength = -1, int flags = 0);
    unsigned int GetTotalNonBlockedReadBytes();
    // Unread bytes held in the read buffer.
    unsigned int GetBufferedLength() const { return m_readBuffer.GetLength(); }

    unsigned int _ReceiveFromEx(char* buffer, unsigned int length, sockaddr* from, unsigned int* fromLength,
                                int flags = 0, unsigned int attempts = 0);
    unsigned int _ReceiveFrom(char* buffer, unsigned int length, int flags = 0, unsigned int attempts = 0);
    unsigned int _ReceiveFrom(char* buffer, unsigned int length, sockaddr_in& from, int flags = 0,
                              unsigned int attempts = 0);
    unsigned int ReceiveFrom(char* buffer, unsigned int length, sockaddr_in& from, int flags = 0,
                             unsigned int attempts = 0);
    unsigned int SendTo(const char* data, unsigned int length, const char* host, unsigned int port, int flags = 0,
                        unsigned int attempts = 0);
    unsigned int SendTo(const char* data, unsigned int length, sockaddr_in& to, int flags = 0,
                        unsigned int attempts = 0);
    unsigned int SendTo(const char* data, unsigned int length, const sockaddr* to, int toLength, int flags = 0,
                        unsigned int attempts = 0);
    // sockaddr_in holds IPv4 only; an IPv6 peer needs the overloads that take a sockaddr and its
    // length.
    void FillSockAddr(const char* host, unsigned int port, sockaddr_in& address);
    void FillSockAddr(const char* path, sockaddr_un& address);

    static void DRXGetMyIPs(std::list<std::string>& addresses);

private:
    void SetNonBlocking();
    bool ConnectSteps(const sockaddr* address, socklen_t length);
    bool WaitLoop(int mode, unsigned int timeoutMs, bool usePoll);
    void CheckPendingError();
    bool TakeByte(char& c, int flags);
    unsigned int WaitingBytes();
    static socklen_t UnixAddress(const char* path, sockaddr_un& address);

    // -1 means that no descriptor is held, and GetSocket then returns it.
    int m_nSocket = -1;
    // Milliseconds: 20000 is twenty of the one-second waiting steps.
    unsigned int m_nReceiveTimeout = 20000;
    unsigned int m_nSendTimeout = 20000;
    unsigned int m_nConnectTimeout = 20000;
    unsigned int m_nAcceptTimeout = 20000;
    bool m_bReuseAddress = false;
    // Bytes in here have already left the kernel's queue, so the system's readiness calls no
    // longer report them; GetBufferedLength tells how many remain.
    DRXBufferEx<1u> m_readBuffer;
    uint32_t m_nFamily = 0;
    int m_nType = 0;
    std::string m_unixPath;

    static bool m_bUsePollSocket;
    static bool m_bFdSetValidation;
};

// IP address text conversion.
char* inet_ntoa(in_addr address, char* buffer);
// No size is passed, so the buffer needs room for the longest dotted address, 15 characters and
// the NUL. The second parameter sets these overloads apart from the C library's inet_ntoa.
char* inet_ntoa(unsigned int address, char* buffer);
const char* drx_inet_ntop(int family, const void* address, char* buffer, unsigned long size);
int drx_inet_pton(int family, const char* text, void* address);
bool NormalizeIP(std::string& text);
bool NormalizeIPv6(std::string& text);

} // namespace drx
