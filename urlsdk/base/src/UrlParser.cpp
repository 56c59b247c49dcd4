#include "drx/Trace.h"
#include "drx/UrlParser.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace drx {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

char hex2ascii(char high, char low)
{
    int h = hexValue(high);
    int l = hexValue(low);
    if (h < 0 || l < 0)
        return static_cast<char>(0xFF);
    return static_cast<char>(h * 16 + l);
}

bool CUrlParser::Decode(const std::string& in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size())
            return false;
        char byte = hex2ascii(in[i + 1], in[i + 2]);
        if (byte == static_cast<char>(0xFF))
            return false;
        out += byte;
        i += 2;
    }
    return true;
}

bool CUrlParser::Parse(const std::string& url)
{
    size_t begin = 0;
    size_t found = url.find_first_of("/?");
    if (found == 0) {
        begin = 1;
        found = url.find_first_of("/?", 1);
    }
    std::string domain = url.substr(begin, found == std::string::npos ? std::string::npos : found - begin);
    bool ok = ParseDomain(domain);
    if (ok) {
        m_path.clear();
        if (found != std::string::npos && url[found] == '/')
            ParsePath(url.substr(found + 1));
    }
    return ok;
}

bool CUrlParser::ParseDomain(const std::string& text)
{
    bool ok = true;
    std::string hostAndPort = text;
    // The host follows the last "@", as a browser reads it.
    size_t at = text.rfind('@');
    if (at != std::string::npos) {
        std::string userInfo = text.substr(0, at);
        hostAndPort = text.substr(at + 1);
        size_t colon = userInfo.find(':');
        if (colon != std::string::npos) {
            ok = Decode(userInfo.substr(0, colon), m_user) && ok;
            ok = Decode(userInfo.substr(colon + 1), m_password) && ok;
        } else {
            ok = Decode(userInfo, m_user) && ok;
            m_password.clear();
        }
    } else {
        m_user.clear();
        m_password.clear();
    }
    size_t colon = hostAndPort.find(':');
    if (colon != std::string::npos) {
        ok = Decode(hostAndPort.substr(0, colon), m_host) && ok;
        ok = Decode(hostAndPort.substr(colon + 1), m_port) && ok;
    } else {
        ok = Decode(hostAndPort, m_host) && ok;
        m_port.clear();
    }
    return ok;
}

bool CUrlParser::ParsePath(const std::string& text)
{
    return Decode(text.substr(0, text.find_first_of("/?")), m_path);
}

CDynamicLoader::~CDynamicLoader()
{
    if (m_pHandle)
        ::dlclose(m_pHandle);
}

bool CDynamicLoader::Load(const char* path)
{
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    // Debian ships the run-time library only under its versioned name; the
    // unversioned one comes with the development package.
    if (!handle && std::strcmp(path, "libidn.so") == 0)
        handle = ::dlopen("libidn.so.12", RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        const char* error = ::dlerror();
        DrxTrace("Failed to load library - %s", error ? error : path);
        return false;
    }
    if (m_pHandle)
        ::dlclose(m_pHandle);
    m_pHandle = handle;
    return true;
}

void* CDynamicLoader::GetSymbol(const char* name) const
{
    return m_pHandle ? ::dlsym(m_pHandle, name) : nullptr;
}

bool CLibIDNConvertor::Convert(std::string& host) const
{
    if (!m_pIdnaToAsciiLz)
        return false;
    char* output = nullptr;
    if (m_pIdnaToAsciiLz(host.c_str(), &output, m_flags) != 0) {
        std::free(output);
        return false;
    }
    if (!output)
        return false;
    host = output;
    std::free(output);
    return true;
}

CRefCount<CLibIDNConvertor> CLibIDNConvertor::LoadSystem()
{
    // libidn2's flag for UTS #46 non-transitional processing: "faß.de" stays "faß.de"
    // (xn--fa-hia.de) instead of becoming "fass.de".
    constexpr int kNonTransitional = 8;
    CRefCount<CLibIDNConvertor> idn2(new CLibIDNConvertor);
    if (idn2->Load("libidn2.so.0")) {
        if (auto routine = reinterpret_cast<IdnaToAsciiLz>(idn2->GetSymbol("idn2_to_ascii_8z"))) {
            idn2->SetRoutine(routine, kNonTransitional);
            return idn2;
        }
        DrxTrace("Failed to load symbol - %s", "idn2_to_ascii_8z");
    }
    CRefCount<CLibIDNConvertor> idn(new CLibIDNConvertor);
    if (idn->Load("libidn.so")) {
        if (auto routine = reinterpret_cast<IdnaToAsciiLz>(idn->GetSymbol("idna_to_ascii_lz"))) {
            idn->SetRoutine(routine);
            return idn;
        }
        DrxTrace("Failed to load symbol - %s", "idna_to_ascii_lz");
    }
    return CRefCount<CLibIDNConvertor>();
}

} // namespace drx
