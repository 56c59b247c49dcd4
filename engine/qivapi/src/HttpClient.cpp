// The HTTP client this library's own requests use: libcurl's easy interface as
// libqivcomm re-exports it. The communication library is opened from this
// library's own folder on first use and stays mapped, like the communication
// managers that live in it; the forwarders load and unload libcurl, which must
// not happen on two threads at once, so handles are made and released under the
// general lock.
#include "HttpClient.h"

#include "zetalloc.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>

namespace {

struct QivcommTable {
    decltype(&::QIVCOMM_easy_init) easy_init = nullptr;
    decltype(&::QIVCOMM_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::QIVCOMM_easy_setopt) easy_setopt = nullptr;
    decltype(&::QIVCOMM_easy_perform) easy_perform = nullptr;
    decltype(&::QIVCOMM_easy_escape) easy_escape = nullptr;
    decltype(&::QIVCOMM_curl_free) curl_free = nullptr;
    decltype(&::QIVCOMM_slist_append) slist_append = nullptr;
    decltype(&::QIVCOMM_slist_free_all) slist_free_all = nullptr;
};

void* g_library = nullptr;
QivcommTable g_table;

template <typename F>
bool bindEntry(void* library, const char* name, F& slot)
{
    slot = reinterpret_cast<F>(::dlsym(library, name));
    return slot != nullptr;
}

// Under the general lock. A library lacking a forwarder is closed again and
// counts as absent.
bool bound()
{
    if (g_library != nullptr)
        return true;
    void* library = openBesideSelf("libqivcomm.so");
    if (library == nullptr)
        return false;
    QivcommTable table;
    const bool complete = bindEntry(library, "QIVCOMM_easy_init", table.easy_init)
        && bindEntry(library, "QIVCOMM_easy_cleanup", table.easy_cleanup)
        && bindEntry(library, "QIVCOMM_easy_setopt", table.easy_setopt)
        && bindEntry(library, "QIVCOMM_easy_perform", table.easy_perform)
        && bindEntry(library, "QIVCOMM_easy_escape", table.easy_escape)
        && bindEntry(library, "QIVCOMM_curl_free", table.curl_free)
        && bindEntry(library, "QIVCOMM_slist_append", table.slist_append)
        && bindEntry(library, "QIVCOMM_slist_free_all", table.slist_free_all);
    if (!complete) {
        ::dlclose(library);
        return false;
    }
    g_table = table;
    g_library = library;
    // One load held for the process: otherwise each transfer's cleanup would be the
    // last, and every request would open and initialise libcurl again.
    if (auto load = reinterpret_cast<decltype(&::loadCurl)>(::dlsym(library, "loadCurl")))
        load();
    return true;
}

std::string escaped(void* handle, const char* text)
{
    char* e = g_table.easy_escape(handle, text, 0);
    if (e == nullptr)
        return {};
    std::string out(e);
    g_table.curl_free(e);
    return out;
}

// The text of a fixed field of the network record, never past its end.
std::string field(const std::uint8_t* record, std::size_t offset, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, ::strnlen(text, size));
}

std::uint32_t word(const std::uint8_t* record, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

} // namespace

HttpProxy HttpProxy::fromNetConfig(const void* record)
{
    const auto* net = static_cast<const std::uint8_t*>(record);
    HttpProxy proxy;
    proxy.used = word(net, kNetProxyUsed) != 0;
    if (!proxy.used)
        return proxy;
    proxy.address = field(net, kNetProxyAddress, kNetTextSize);
    std::memcpy(&proxy.port, net + kNetProxyPort, sizeof proxy.port);
    proxy.isProtected = word(net, kNetProxyProtected) != 0;
    if (proxy.isProtected) {
        proxy.user = field(net, kNetProxyUser, kNetTextSize);
        proxy.password = field(net, kNetProxyPassword, kNetTextSize);
    }
    return proxy;
}

HttpHandle::HttpHandle()
{
    enterGeneralLock();
    if (bound())
        m_handle = g_table.easy_init();
    leaveGeneralLock();
}

HttpHandle::~HttpHandle()
{
    if (m_headers != nullptr)
        g_table.slist_free_all(m_headers);
    if (m_handle == nullptr)
        return;
    enterGeneralLock();
    g_table.easy_cleanup(m_handle);
    leaveGeneralLock();
}

bool HttpHandle::set(std::int32_t option, long value)
{
    return g_table.easy_setopt(m_handle, option, reinterpret_cast<void*>(value)) == 0;
}

bool HttpHandle::set(std::int32_t option, const void* value)
{
    return g_table.easy_setopt(m_handle, option, const_cast<void*>(value)) == 0;
}

void HttpHandle::applyProxy(const HttpProxy& proxy)
{
    if (!proxy.used)
        return;
    // libcurl copies the texts it is given.
    set(kOptProxy, proxy.address.c_str());
    set(kOptProxyPort, static_cast<long>(proxy.port));
    if (!proxy.isProtected)
        return;
    // Escaped so that a ":" or "@" of either part cannot move the split libcurl makes.
    const std::string credentials =
        escaped(m_handle, proxy.user.c_str()) + ":" + escaped(m_handle, proxy.password.c_str());
    set(kOptProxyUserPwd, credentials.c_str());
}

bool HttpHandle::addHeader(const char* line)
{
    void* list = g_table.slist_append(m_headers, line);
    if (list == nullptr)
        return false;
    m_headers = list;
    return true;
}

bool HttpHandle::useHeaders()
{
    return set(kOptHttpHeader, m_headers);
}

std::int32_t HttpHandle::perform()
{
    return g_table.easy_perform(m_handle);
}

HttpBody::~HttpBody()
{
    clear();
}

void HttpBody::clear()
{
    Pfree(data);
    data = nullptr;
    length = 0;
    capacity = 0;
}

bool HttpBody::append(const void* piece, std::size_t size)
{
    if (size > limit - length) {
        clear();
        failed = true;
        return false;
    }
    const std::uint32_t needed = length + static_cast<std::uint32_t>(size) + 1;
    if (needed > capacity) {
        // Doubling keeps a large body from costing one copy per piece.
        std::uint32_t grown = capacity < 4096 ? 4096 : capacity;
        while (grown < needed)
            grown = grown > 0x7FFFFFFFu ? needed : grown * 2;
        void* moved = Prealloc(data, grown);
        if (moved == nullptr) {
            clear();
            failed = true;
            return false;
        }
        data = static_cast<char*>(moved);
        capacity = grown;
    }
    std::memcpy(data + length, piece, size);
    length += static_cast<std::uint32_t>(size);
    data[length] = '\0';
    return true;
}
