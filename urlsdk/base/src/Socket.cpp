/*
 * Wraps a non-blocking IPv4 or Unix socket and offers waiting calls with timeouts on top of it:
 * the system call is tried first, and if it would block, Select waits for readiness in WaitLoop.
 * Failed system calls go through ThrowExcep, which turns errno into a DRXSocketExcep, while a
 * timeout shows as false or a short count. FillBuffer and Receive read ahead into m_readBuffer,
 * from which the line and header readers take single bytes, so mixed reads must go through the
 * buffered methods to keep the byte order. Host names are resolved through the replaceable pointer
 * g_DRX_gethostbyname.
 */
#include "drx/Socket.h"

#include "drx/Format.h"
#include "drx/Thread.h"
#include "drx/Trace.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace drx {

// When set, Select passes its waits to Poll and the FD_SETSIZE limit no longer matters.
bool DRXSocket::m_bUsePollSocket = false;
// Decides what Select does with a descriptor too large for an fd_set: true throws EINVAL, false
// falls back to poll.
bool DRXSocket::m_bFdSetValidation = false;

// Stores up to capacity IPv4 addresses in network byte order and returns their number, or -1 on
// failure. The record must have room for capacity entries; further results are dropped.
int32_t DRXBuiltinGetHostByName(const char* host, IPBufferArray* record, int32_t capacity)
{
    if (record == nullptr)
        return -1;
    std::memset(record->name, 0, sizeof record->name);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address, not one per socket type
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (host == nullptr || ::getaddrinfo(host, nullptr, &hints, &found) != 0)
        return -1;
    int32_t count = 0;
    for (addrinfo* a = found; a && count < capacity; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr != nullptr)
            record->addresses[count++] = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    }
    const char* name = (found && found->ai_canonname) ? found->ai_canonname : host;
    // The name was zeroed above, so copying at most one byte less than its size leaves it
    // terminated.
    std::strncpy(record->name, name, sizeof record->name - 1);
    ::freeaddrinfo(found);
    return count;
}

// Connect, FillSockAddr and DRXGetMyIPs call through this pointer, so a replacement has to fill
// the record and return a count in the same way.
DRXGetHostByNameFunc g_DRX_gethostbyname = DRXBuiltinGetHostByName;

namespace {

unsigned long elapsedMs(const timeval& start)
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // The microsecond part may be negative and then corrects the seconds: from 10 s 900000 us to
    // 12 s 100000 us is 2000 - 800 = 1200 ms.
    return static_cast<unsigned long>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_usec - start.tv_usec) / 1000);
}

// EINPROGRESS comes from a non-blocking connect, the other two from calls that found nothing to do
// yet. EINTR is left out because the accept, receive and send loops test it themselves.
bool waitRetryable(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

} // namespace

// Declared noexcept(false) so that a thread cancellation raised in Close can leave the destructor.
// Another exception is swallowed unless the current thread has been cancelled.
DRXSocket::~DRXSocket() noexcept(false)
{
    try {
        Close();
    } catch (const CCancelThreadExcep&) {
        throw;
    } catch (...) {
        if (IsCurrentThreadCancelled())
            throw;
    }
}

// Reads errno at this point, so nothing that may change it can run between the failed call and
// this one. Callers that detect an error themselves set errno first.
[[noreturn]] void DRXSocket::ThrowExcep(bool trace)
{
    throw DRXSocketExcep(errno, trace);
}

void DRXSocket::SetNonBlocking()
{
    int flags = ::fcntl(m_nSocket, F_GETFL, 0);
    if (flags < 0 || ::fcntl(m_nSocket, F_SETFL, flags | O_NONBLOCK) < 0)
        ThrowExcep(true);
}

void DRXSocket::Close()
{
    if (m_nSocket == -1)
        return;
    m_readBuffer.Clear();
    int fd = m_nSocket;
    // The member is cleared before the descriptor is closed, so if ::close fails and throws, a
    // later Close or the destructor does not close the same number again.
    m_nSocket = -1;
    // m_unixPath is filled by CreateUnix, so the socket file is removed by the object that bound
    // it and not by one that merely connected to the path.
    if (m_nFamily == 1 && !m_unixPath.empty()) {
        ::unlink(m_unixPath.c_str());
        m_unixPath.clear();
    }
    if (::close(fd) != 0)
        ThrowExcep(true);
}

// If a step after ::socket throws, the descriptor stays in m_nSocket and is released by the next
// Close or by the destructor.
void DRXSocket::Create(unsigned int port, const char* address, int type)
{
    Close();
    m_nSocket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0)
        ThrowExcep(true);
    SetNonBlocking();
    Bind(port, address);
    m_nFamily = 2;
    m_nType = type;
}

void DRXSocket::CreateUnix(const char* path, int type)
{
    Close();
    m_nSocket = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0)
        ThrowExcep(true);
    SetNonBlocking();
    BindUnix(path);
    m_nFamily = 1;
    m_nType = type;
    // Stored only after the bind succeeded. Were it set earlier, a bind that failed because the
    // path exists would make Close delete a file this socket does not own.
    m_unixPath = path;
}

// Takes ownership of the descriptor and makes it non-blocking, because the timeouts depend on
// calls returning EAGAIN instead of blocking.
void DRXSocket::Attach(unsigned int descriptor)
{
    if (m_nSocket != -1)
        Close();
    m_nSocket = static_cast<int>(descriptor);
    SetNonBlocking();
}

// Hands the descriptor to the caller, who must close it. Bytes already read ahead are discarded,
// and the descriptor stays non-blocking.
int DRXSocket::Detach()
{
    int fd = m_nSocket;
    m_nSocket = -1;
    m_readBuffer.Clear();
    return fd;
}

void DRXSocket::Bind(unsigned int port, const char* address)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(port));
    // A null address binds to all interfaces. inet_pton accepts full dotted quads, and inet_aton
    // then also accepts short forms such as 127.1 for 127.0.0.1. Host names are not resolved here.
    if (address == nullptr) {
        in.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, address, &in.sin_addr) != 1 && ::inet_aton(address, &in.sin_addr) == 0) {
        errno = EINVAL;
        ThrowExcep(true);
    }
    Bind(reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

void DRXSocket::Bind(const sockaddr* address, int length)
{
    // SO_REUSEADDR affects the address check made by bind, so it has to be set before it.
    if (m_bReuseAddress) {
        int on = 1;
        SetSockOpt(SO_REUSEADDR, &on, sizeof on);
    }
    if (::bind(m_nSocket, address, static_cast<socklen_t>(length)) != 0)
        ThrowExcep(true);
}

// Throws with EINVAL for a null, empty or overlong path; the longest accepted one still leaves
// room for the terminating zero. The returned length covers the family field, the path and that
// zero, so "/tmp/s" gives the offset of sun_path plus 7.
socklen_t DRXSocket::UnixAddress(const char* path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    size_t length = path ? std::strlen(path) : 0;
    if (length == 0 || length >= sizeof address.sun_path) {
        // A cut path would name another file.
        errno = EINVAL;
        ThrowExcep(true);
    }
    std::memcpy(address.sun_path, path, length + 1);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + 1);
}

void DRXSocket::BindUnix(const char* path)
{
    sockaddr_un address;
    socklen_t length = UnixAddress(path, address);
    Bind(reinterpret_cast<const sockaddr*>(&address), static_cast<int>(length));
}

void DRXSocket::FillSockAddr(const char* path, sockaddr_un& address)
{
    UnixAddress(path, address);
}

void DRXSocket::FillSockAddr(const char* host, unsigned int port, sockaddr_in& address)
{
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (host == nullptr) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        return;
    }
    // Numeric addresses are handled without the resolver; only text that inet_aton rejects is
    // looked up, and the first address found is used.
    if (::inet_aton(host, &address.sin_addr) != 0)
        return;
    ResolverRecord resolved(1);
    if (g_DRX_gethostbyname(host, resolved.record(), 1) < 1) {
        errno = EINVAL;
        ThrowExcep(true);
    }
    address.sin_addr.s_addr = resolved.record()->addresses[0];
}

bool DRXSocket::Connect(const char* host, unsigned int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A null host also goes to the resolver, and the built-in one answers it with -1.
    if (host == nullptr || ::inet_aton(host, &address.sin_addr) == 0) {
        ResolverRecord resolved(1);
        int32_t count = g_DRX_gethostbyname(host, resolved.record(), 1);
        if (count <= 0) {
            // A resolver may fail without setting errno, so a zero is replaced to give the
            // exception a meaningful code.
            if (errno == 0)
                errno = EHOSTUNREACH;
            ThrowExcep(true);
        }
        address.sin_addr.s_addr = resolved.record()->addresses[0];
    }
    return ConnectSteps(reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

bool DRXSocket::Connect(const sockaddr* address, int length)
{
    return ConnectSteps(address, static_cast<socklen_t>(length));
}

bool DRXSocket::ConnectUnix(const char* path)
{
    sockaddr_un address;
    socklen_t length = UnixAddress(path, address);
    return ConnectSteps(reinterpret_cast<const sockaddr*>(&address), length);
}

// A connect in progress finishes when the socket becomes writable. That also happens when it
// fails, so a refused connection surfaces as an exception from CheckPendingError inside the wait,
// while false means that m_nConnectTimeout ran out.
bool DRXSocket::ConnectSteps(const sockaddr* address, socklen_t length)
{
    if (::connect(m_nSocket, address, length) == 0)
        return true;
    if (!waitRetryable(errno))
        ThrowExcep(true);
    return Select(eWrite, m_nConnectTimeout);
}

void DRXSocket::Listen(int backlog)
{
    if (::listen(m_nSocket, backlog) != 0)
        ThrowExcep(true);
}

bool DRXSocket::Accept(DRXSocket& out, sockaddr* address, int* addressLength)
{
    // addressLength works both ways: it gives the room at address and, after a successful accept,
    // receives the size of the peer's address. Both pointers may be null.
    auto tryAccept = [&]() -> int {
        socklen_t length = addressLength ? static_cast<socklen_t>(*addressLength) : 0;
        int fd = ::accept4(m_nSocket, address, addressLength ? &length : nullptr, SOCK_CLOEXEC);
        if (fd >= 0 && addressLength)
            *addressLength = static_cast<int>(length);
        return fd;
    };
    int fd;
    for (;;) {
        // Runs before each try, so calls queued for this thread are handled even when signals keep
        // interrupting accept.
        ProcessCurrentThreadAPC();
        fd = tryAccept();
        if (fd >= 0 || errno != EINTR)
            break;
    }
    if (fd < 0) {
        if (!waitRetryable(errno))
            ThrowExcep(true);
        if (!Select(eRead, m_nAcceptTimeout))
            return false;
        fd = tryAccept();
        if (fd < 0)
            ThrowExcep(true);
    }
    // Attach closes whatever socket out held before and makes the new one non-blocking, which
    // accept4 was not asked to do.
    out.Attach(static_cast<unsigned int>(fd));
    return true;
}

void DRXSocket::SetSockOpt(int option, const void* value, int length, int level)
{
    if (::setsockopt(m_nSocket, level, option, value, static_cast<socklen_t>(length)) == -1)
        ThrowExcep(true);
}

void DRXSocket::GetSockOpt(int option, void* value, int* length, int level)
{
    socklen_t size = static_cast<socklen_t>(*length);
    if (::getsockopt(m_nSocket, level, option, value, &size) == -1)
        ThrowExcep(true);
    *length = static_cast<int>(size);
}

void DRXSocket::IOCtl(long command, unsigned int* argument)
{
    if (::ioctl(m_nSocket, static_cast<unsigned long>(command), argument) == -1)
        ThrowExcep(true);
}

void DRXSocket::GetPeerName(sockaddr* address, unsigned int* length)
{
    if (::getpeername(m_nSocket, address, length) == -1)
        ThrowExcep(true);
}

void DRXSocket::GetSockName(sockaddr* address, unsigned int* length)
{
    if (::getsockname(m_nSocket, address, length) == -1)
        ThrowExcep(true);
}

namespace {

void addressText(const sockaddr_in& in, std::string& address, unsigned int& port)
{
    // The address is in network byte order, so its bytes in memory are already in the order of the
    // dotted text on any host.
    const auto* b = reinterpret_cast<const unsigned char*>(&in.sin_addr.s_addr);
    address = DRXSPrintf("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    port = ntohs(in.sin_port);
}

} // namespace

void DRXSocket::GetPeerName(std::string& address, unsigned int& port)
{
    sockaddr_in in{};
    unsigned int length = sizeof in;
    GetPeerName(reinterpret_cast<sockaddr*>(&in), &length);
    addressText(in, address, port);
}

void DRXSocket::GetSockName(std::string& address, unsigned int& port)
{
    sockaddr_in in{};
    unsigned int length = sizeof in;
    GetSockName(reinterpret_cast<sockaddr*>(&in), &length);
    addressText(in, address, port);
}

// FD_SET on a descriptor of FD_SETSIZE or more would write outside the fd_set.
void DRXSocket::ValidateFd()
{
    if (m_nSocket >= FD_SETSIZE) {
        errno = EINVAL;
        ThrowExcep(true);
    }
}

// Reading SO_ERROR also clears it, so a pending error is reported once. It is copied to errno
// because getsockopt itself succeeded.
void DRXSocket::CheckPendingError()
{
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(m_nSocket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
        ThrowExcep(true);
    if (pending != 0) {
        errno = pending;
        ThrowExcep(true);
    }
}

// Waits in slices of one second so that queued thread calls run between them. The limit is checked
// after each slice: with 1500 ms and no activity, the check at about 1000 ms continues and the one
// at about 2000 ms returns false.
bool DRXSocket::WaitLoop(int mode, unsigned int timeoutMs, bool usePoll)
{
    timeval start{};
    ::gettimeofday(&start, nullptr);
    for (;;) {
        ProcessCurrentThreadAPC();
        int rc;
        if (usePoll) {
            pollfd p{m_nSocket, 0, 0};
            if (mode & eRead)
                p.events |= POLLIN;
            if (mode & eWrite)
                p.events |= POLLOUT;
            if (mode & eExcept)
                p.events |= POLLERR;
            rc = ::poll(&p, 1, 1000);
        } else {
            // The sets and the step are rebuilt in each round because select overwrites them with
            // its results.
            fd_set readSet, writeSet, exceptSet;
            FD_ZERO(&readSet);
            FD_ZERO(&writeSet);
            FD_ZERO(&exceptSet);
            if (mode & eRead)
                FD_SET(m_nSocket, &readSet);
            if (mode & eWrite)
                FD_SET(m_nSocket, &writeSet);
            // Watched whatever the mode, so an exceptional condition also ends the wait.
            FD_SET(m_nSocket, &exceptSet);
            timeval step{1, 0};
            rc = ::select(m_nSocket + 1, &readSet, &writeSet, &exceptSet, &step);
        }
        // Saved at once, since reading the clock below could change errno.
        int error = errno;
        // The time check comes before the result check, so readiness noticed after the limit still
        // counts as a timeout.
        if (elapsedMs(start) > timeoutMs)
            return false;
        if (rc > 0)
            break;
        if (rc == 0 || error == EINTR)
            continue;
        errno = error;
        ThrowExcep(true);
    }
    // A socket with an error also counts as ready, so the pending error is turned into an
    // exception before success is reported.
    CheckPendingError();
    return true;
}

bool DRXSocket::Select(int mode, unsigned int timeoutMs)
{
    if (m_bUsePollSocket)
        return Poll(mode, timeoutMs);
    if (m_nSocket >= FD_SETSIZE) {
        if (m_bFdSetValidation) {
            errno = EINVAL;
            ThrowExcep(true);
        }
        // An fd_set cannot hold this descriptor; poll has no such limit.
        return WaitLoop(mode, timeoutMs, true);
    }
    return WaitLoop(mode, timeoutMs, false);
}

bool DRXSocket::Poll(int mode, unsigned int timeoutMs)
{
    return WaitLoop(mode, timeoutMs, true);
}

// Zero attempts means to go on until all bytes are sent or the send timeout passes.
unsigned int DRXSocket::Send(const char* data, unsigned int length, int flags)
{
    return SendTo(data, length, nullptr, 0, flags, 0);
}

unsigned int DRXSocket::SendString(const char* text, int flags)
{
    return Send(text, static_cast<unsigned int>(std::strlen(text)), flags);
}

unsigned int DRXSocket::_Receive(char* buffer, unsigned int length, int flags, unsigned int attempts)
{
    return _ReceiveFromEx(buffer, length, nullptr, nullptr, flags, attempts);
}

unsigned int DRXSocket::WaitingBytes()
{
    unsigned int waiting = 0;
    IOCtl(FIONREAD, &waiting);
    return waiting;
}

// Returns true if bytes were added to m_readBuffer and false on a timeout or a failed wait, which
// is traced and not passed on. A closed peer is raised as code 10054, which TakeByte relies on.
bool DRXSocket::FillBuffer(int flags)
{
    unsigned int waiting = WaitingBytes();
    if (waiting == 0) {
        try {
            if (!Select(eRead, m_nReceiveTimeout))
                return false;
        } catch (const DRXSocketExcep& e) {
            DrxTrace("DRXSocket::FillBuffer() - Socket Select() timeout: %s", e.what());
            return false;
        }
        waiting = WaitingBytes();
    }
    // At most one buffer capacity is taken at a time: with 10000 bytes waiting and a capacity of
    // 8192, 8192 are read and the rest stays in the kernel.
    unsigned int size = std::min(m_readBuffer.GetCapacity(), waiting);
    if (size == 0)
        throw DRXSocketExcep(10054, true); // readable with nothing to read: the peer closed
    char stackBlock[4096];
    std::unique_ptr<char[]> heapBlock;
    char* scratch = stackBlock;
    if (size > sizeof stackBlock) {
        heapBlock.reset(new char[size]);
        scratch = heapBlock.get();
    }
    // One attempt suffices because the bytes were already reported as waiting.
    unsigned int received = _Receive(scratch, size, flags, 1);
    m_readBuffer.Append(scratch, received);
    return received > 0;
}

// Serves buffered bytes first and then reads the rest. A null buffer discards the data but still
// consumes and counts it. The result is below length when the receive timeout passes or the
// attempts run out.
unsigned int DRXSocket::Receive(char* buffer, unsigned int length, int flags, unsigned int attempts)
{
    // Moves up to wanted bytes from the front of m_readBuffer to the given offset in the caller's
    // buffer and returns how many there were.
    auto take = [this, buffer](unsigned int offset, unsigned int wanted) {
        unsigned int n = std::min(wanted, m_readBuffer.GetLength());
        if (buffer && n)
            std::memcpy(buffer + offset, m_readBuffer.GetBuffer(), n);
        m_readBuffer.Consume(n);
        return n;
    };
    unsigned int taken = take(0, length);
    if (taken == length)
        return taken;
    unsigned int limit = std::max(m_readBuffer.GetCapacity(), 512u);
    unsigned int rest = length - taken;
    // A remainder larger than the limit goes straight to the caller's memory, or to a throwaway
    // block, without passing through m_readBuffer.
    if (rest > limit) {
        if (buffer)
            return taken + _Receive(buffer + taken, rest, flags, attempts);
        std::unique_ptr<char[]> discard(new char[rest]);
        return taken + _Receive(discard.get(), rest, flags, attempts);
    }
    // Asks for at least the missing bytes and reads ahead what is already waiting, up to the
    // limit. With 100 missing, 1000 waiting and a limit of 4096, it reads 1000, hands over 100 and
    // keeps 900.
    unsigned int size = std::max(rest, std::min(WaitingBytes(), limit));
    char stackBlock[4096];
    std::unique_ptr<char[]> heapBlock;
    char* scratch = stackBlock;
    if (size > sizeof stackBlock) {
        heapBlock.reset(new char[size]);
        scratch = heapBlock.get();
    }
    unsigned int received = _Receive(scratch, size, flags, attempts);
    // m_readBuffer is empty here, since the first take came up short, so the new bytes follow in
    // stream order.
    m_readBuffer.Append(scratch, received);
    return taken + take(taken, rest);
}

bool DRXSocket::TakeByte(char& c, int flags)
{
    if (m_readBuffer.GetLength() == 0) {
        try {
            if (!FillBuffer(flags) || m_readBuffer.GetLength() == 0)
                return false;
        } catch (const DRXSocketExcep& e) {
            // A peer that closed ends the line or header like an exhausted buffer.
            if (e.GetCode() != 10054)
                throw;
            return false;
        }
    }
    c = static_cast<char>(m_readBuffer.GetBuffer()[0]);
    m_readBuffer.Consume(1);
    return true;
}

// Returns true only if a newline was read; on false, line keeps the partial text. maxLength counts
// the line ending too, and -1 means no limit: with 5 and "hello\n" the result is "hello" and
// false, and the newline is left for the next call.
bool DRXSocket::ReadLineEx(std::string& line, int maxLength, int flags)
{
    line.clear();
    bool complete = false;
    char c;
    while ((maxLength == -1 || line.size() < static_cast<size_t>(maxLength)) && TakeByte(c, flags)) {
        line += c;
        if (c == '\n') {
            complete = true;
            break;
        }
    }
    // Strips all trailing CR and LF characters, so "abc\r\r\n" becomes "abc".
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return complete;
}

// Collects bytes up to and including the blank line that ends a header block, and accepts bare LF
// as well as CRLF. For "A: 1\r\n\r\n" the first newline returns to AtLineStart, the next CR moves
// to AfterCRAtLineStart, and the last newline returns true. False means the limit, a timeout or a
// closed peer came first, with the partial text left in header.
bool DRXSocket::ReadMimeHeaderEx(std::string& header, int maxLength, int flags)
{
    enum State { AtLineStart, AfterCRAtLineStart, InLine, AfterCR } state = AtLineStart;
    header.clear();
    char c;
    while ((maxLength == -1 || header.size() < static_cast<size_t>(maxLength)) && TakeByte(c, flags)) {
        header += c;
        if (c == '\n') {
            if (state == AtLineStart || state == AfterCRAtLineStart)
                return true;
            state = AtLineStart;
        } else if (c == '\r') {
            if (state == AtLineStart)
                state = AfterCRAtLineStart;
            else if (state == InLine)
                state = AfterCR;
        } else {
            state = InLine;
        }
    }
    return false;
}

// Counts bytes queued in the kernel plus those read ahead, without consuming either.
unsigned int DRXSocket::GetTotalNonBlockedReadBytes()
{
    return WaitingBytes() + m_readBuffer.GetLength();
}

// With zero attempts it loops until length bytes have arrived; otherwise it stops after that many
// successful reads, however short. Interrupted calls and waits do not count as attempts, and a
// timeout returns the bytes received so far.
unsigned int DRXSocket::_ReceiveFromEx(char* buffer, unsigned int length, sockaddr* from, unsigned int* fromLength,
                                       int flags, unsigned int attempts)
{
    if (length == 0)
        return 0;
    unsigned int received = 0;
    unsigned int done = 0;
    while (received < length) {
        // The kernel overwrites the size with the actual address length, so it works on a local
        // copy that is written back after a successful read.
        socklen_t size = fromLength ? *fromLength : 0;
        ssize_t n = ::recvfrom(m_nSocket, buffer + received, length - received, flags, from,
                               fromLength ? &size : nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (!waitRetryable(errno))
                ThrowExcep(true);
            if (!Select(eRead, m_nReceiveTimeout))
                return received;
            continue;
        }
        if (fromLength)
            *fromLength = size;
        // On a stream, zero bytes means that the peer closed its side. It is raised as ECONNRESET,
        // so callers can tell it from a timeout, which returns a count.
        if (n == 0) {
            errno = ECONNRESET;
            ThrowExcep(false);
        }
        received += static_cast<unsigned int>(n);
        if (attempts != 0 && ++done >= attempts)
            break;
    }
    return received;
}

unsigned int DRXSocket::_ReceiveFrom(char* buffer, unsigned int length, int flags, unsigned int attempts)
{
    // The sender's address is received here and dropped; the alignment makes the char array usable
    // as a socket address.
    alignas(sockaddr_storage) char scratch[1024];
    unsigned int size = sizeof scratch;
    return _ReceiveFromEx(buffer, length, reinterpret_cast<sockaddr*>(scratch), &size, flags, attempts);
}

unsigned int DRXSocket::_ReceiveFrom(char* buffer, unsigned int length, sockaddr_in& from, int flags,
                                     unsigned int attempts)
{
    unsigned int size = sizeof from;
    return _ReceiveFromEx(buffer, length, reinterpret_cast<sockaddr*>(&from), &size, flags, attempts);
}

// Buffered bytes come first, and if they satisfy the request, from is left untouched. With 30
// buffered and 100 wanted, 70 are then read from the socket.
unsigned int DRXSocket::ReceiveFrom(char* buffer, unsigned int length, sockaddr_in& from, int flags,
                                    unsigned int attempts)
{
    unsigned int n = std::min(length, m_readBuffer.GetLength());
    if (buffer && n)
        std::memcpy(buffer, m_readBuffer.GetBuffer(), n);
    m_readBuffer.Consume(n);
    if (n == length)
        return n;
    char scratch[1024];
    unsigned int rest = length - n;
    if (rest > sizeof scratch)
        return n + _ReceiveFrom(buffer ? buffer + n : nullptr, rest, from, flags, attempts);
    unsigned int received = _ReceiveFrom(scratch, rest, from, flags, attempts);
    if (buffer)
        std::memcpy(buffer + n, scratch, received);
    return n + received;
}

// Returns the number of bytes accepted by the kernel, which is below length after a timeout or
// when the attempts run out, so callers must compare the two. A null address sends to the
// connected peer.
unsigned int DRXSocket::SendTo(const char* data, unsigned int length, const sockaddr* to, int toLength, int flags,
                               unsigned int attempts)
{
    if (length == 0)
        return 0;
    unsigned int sent = 0;
    unsigned int done = 0;
    while (sent < length) {
        // MSG_NOSIGNAL instead of changing the process's SIGPIPE action, which
        // other threads would race with.
        ssize_t n = ::sendto(m_nSocket, data + sent, length - sent, flags | MSG_NOSIGNAL, to,
                             static_cast<socklen_t>(toLength));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (!waitRetryable(errno))
                ThrowExcep(true);
            if (!Select(eWrite, m_nSendTimeout))
                return sent;
            // After the wait the loop resumes at data + sent, so bytes already accepted are not
            // sent twice.
            continue;
        }
        if (n == 0)
            break;
        sent += static_cast<unsigned int>(n);
        if (attempts != 0 && ++done >= attempts)
            break;
    }
    return sent;
}

unsigned int DRXSocket::SendTo(const char* data, unsigned int length, sockaddr_in& to, int flags,
                               unsigned int attempts)
{
    return SendTo(data, length, reinterpret_cast<const sockaddr*>(&to), sizeof to, flags, attempts);
}

unsigned int DRXSocket::SendTo(const char* data, unsigned int length, const char* host, unsigned int port,
                               int flags, unsigned int attempts)
{
    sockaddr_in to{};
    // The host is resolved again on each call, so frequent senders do better with the overload
    // that takes a prepared address.
    FillSockAddr(host, port, to);
    return SendTo(data, length, to, flags, attempts);
}

// Appends to the list without clearing it. A count of zero leaves it unchanged, and only a
// negative count throws.
void DRXSocket::DRXGetMyIPs(std::list<std::string>& addresses)
{
    // The array has one byte more than gethostname may fill, so the name stays terminated even if
    // it is cut.
    char host[1025] = {};
    if (::gethostname(host, 1024) != 0)
        ThrowExcep(true);
    ResolverRecord resolved(512);
    int32_t count = g_DRX_gethostbyname(host, resolved.record(), 512);
    if (count < 0)
        ThrowExcep(true);
    char text[20];
    for (int32_t i = 0; i < count; ++i)
        addresses.push_back(inet_ntoa(resolved.record()->addresses[i], text));
}

} // namespace drx
