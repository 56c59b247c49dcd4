// The process-wide configuration record and "qivapi.ini": built-in defaults,
// then the file's lines key by key. The only value ever written back is the
// machine identifier.
#include "Internal.h"
#include "TrustedAuthorities.h"
#include "zetplat.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The hosts of the maker's cloud services are installation settings; with none
// the service stays off until a "qivapi.ini" line names its address.
#ifndef HX_QIVAPI_CLOUD_QUERY_HOST
#define HX_QIVAPI_CLOUD_QUERY_HOST ""
#endif
#ifndef HX_QIVAPI_SAMPLE_UPLOAD_HOST
#define HX_QIVAPI_SAMPLE_UPLOAD_HOST ""
#endif
#ifndef HX_QIVAPI_IEXM_HOST
#define HX_QIVAPI_IEXM_HOST ""
#endif
#ifndef HX_QIVAPI_CATALOG_HOST
#define HX_QIVAPI_CATALOG_HOST ""
#endif

namespace {

QIVAPI_CONFIG g_config;

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

std::string address(const char* scheme, const char* host, const char* path)
{
    return *host == '\0' ? std::string() : std::string(scheme) + host + path;
}

void formSampleInfoUrl()
{
    if (g_config.sampleUploadUrl[0] == '\0')
        g_config.sampleInfoUrl[0] = '\0';
    else
        setText(g_config.sampleInfoUrl, std::string(g_config.sampleUploadUrl) + "/info");
}

// A key line: optional white space, the key, "=", then the value's first word.
// Nothing after the "=" means no match, as a number that does not parse does.
bool matchKey(const char* line, const char* key, std::string& value)
{
    while (*line == ' ' || *line == '\t')
        ++line;
    const std::size_t keyLength = std::strlen(key);
    if (std::strncmp(line, key, keyLength) != 0 || line[keyLength] != '=')
        return false;
    const char* v = line + keyLength + 1;
    while (std::isspace(static_cast<unsigned char>(*v)))
        ++v;
    const char* end = v;
    while (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (end == v)
        return false;
    value.assign(v, end);
    return true;
}

bool matchNumber(const char* line, const char* key, std::int32_t& out)
{
    std::string value;
    if (!matchKey(line, key, value))
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(parsed);
    return true;
}

// A value longer than its field does not match, so the default stays.
template <std::size_t N>
bool matchText(const char* line, const char* key, char (&field)[N])
{
    std::string value;
    if (!matchKey(line, key, value) || value.size() >= N)
        return false;
    setText(field, value);
    return true;
}

void applyLine(const char* line)
{
    std::int32_t number = 0;
    if (matchNumber(line, "muid_calculate", number)) {
        g_config.muidCalculate = number;
    } else if (matchText(line, "muid", g_config.muid)) {
    } else if (matchText(line, "catalog_url", g_config.catalogUrl)) {
    } else if (matchNumber(line, "product_id", number)) {
        g_config.productId = number;
        g_config.clientProductId = number;
    } else if (matchNumber(line, "version_id", number)) {
        g_config.versionId = number;
    } else if (matchText(line, "license_id", g_config.clientId)) {
    } else if (matchText(line, "product_version", g_config.productVersion)) {
    } else if (matchText(line, "ras_url", g_config.cloudQueryUrl)) {
    } else if (matchText(line, "iexm_url", g_config.iexmUrl)) {
    } else if (matchText(line, "srf_url", g_config.sampleUploadUrl)
               || matchText(line, "vaz_url", g_config.sampleUploadUrl)) {
    }
}

FILE* openConfiguration(std::string& path)
{
    path = dataFolder() + "qivapi.ini";
    if (FILE* file = std::fopen(path.c_str(), "re"))
        return file;
    char folder[QIVAPI_PATH_SIZE];
    GetAppPath(folder);
    path = std::string(folder) + "qivapi.ini";
    return std::fopen(path.c_str(), "re");
}

void readConfiguration(FILE* file)
{
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        const std::size_t length = std::strlen(line);
        // The rest of an overlong line is not a line of its own.
        if (length > 0 && line[length - 1] != '\n' && !std::feof(file)) {
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0' || line[0] == '#')
            continue;
        applyLine(line);
    }
}

// The whole muid line is rewritten, so a value of another length than the old
// one never runs into the next line; the file is replaced atomically and keeps
// its mode. A file without a muid line stays as it is.
ZETRESULT writeMachineIdentifier(const std::string& path)
{
    FILE* in = std::fopen(path.c_str(), "re");
    if (in == nullptr)
        return ZET_E_FAIL;
    std::string content;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        content.append(buffer, n);
    struct stat st{};
    const bool statted = ::fstat(::fileno(in), &st) == 0;
    std::fclose(in);
    if (!statted)
        return ZET_E_FAIL;

    std::size_t lineStart = 0;
    std::size_t valueStart = std::string::npos;
    while (lineStart < content.size()) {
        std::size_t lineEnd = content.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = content.size();
        const std::string line = content.substr(lineStart, lineEnd - lineStart);
        if (!line.empty() && line[0] != '#' && line != "\r") {
            if (const std::size_t at = line.find("muid="); at != std::string::npos) {
                valueStart = lineStart + at + 5;
                break;
            }
        }
        lineStart = lineEnd + 1;
    }
    if (valueStart == std::string::npos)
        return ZET_OK;
    std::size_t valueEnd = valueStart;
    while (valueEnd < content.size() && !std::isspace(static_cast<unsigned char>(content[valueEnd])))
        ++valueEnd;
    content.replace(valueStart, valueEnd - valueStart, g_config.muid);

    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return ZET_E_FAIL;
    // A signal during the write must not cost the file its new identifier.
    bool written = ::fchmod(fd, st.st_mode & 07777) == 0 && WriteWhole(fd, content.data(), content.size()) != 0;
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ZET_E_FAIL;
    }
    return ZET_OK;
}

} // namespace

// The launcher may leave the "/" off.
std::string dataFolder()
{
    const char* env = std::getenv("APP_DATAPATH");
    if (env == nullptr || *env == '\0' || std::strlen(env) > 4096)
        return "./";
    std::string folder = env;
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

QIVAPI_CONFIG* CONFIG_Get(void)
{
    return &g_config;
}

void CONFIG_SetDefaults(void)
{
    std::memset(&g_config, 0, sizeof g_config);
    setText(g_config.cloudQueryUrl, address("https://", HX_QIVAPI_CLOUD_QUERY_HOST, "/zeve/files"));
    setText(g_config.sampleUploadUrl, address("https://", HX_QIVAPI_SAMPLE_UPLOAD_HOST, "/ruzo"));
    setText(g_config.iexmUrl, address("http://", HX_QIVAPI_IEXM_HOST, "/RodeREVE/ServletIExt"));
    setText(g_config.catalogUrl, address("http://", HX_QIVAPI_CATALOG_HOST, "/updates/fenniupdate.phtml"));
    formSampleInfoUrl();
    setText(g_config.muid, kMachineIdPlaceholder);
    g_config.productId = 3403;
    g_config.versionId = 1;
    g_config.clientProductId = 3403;
    setText(g_config.productVersion, "1.0.0.0000");
    g_config.secondVersionNumber = 1;
    setText(g_config.secondVersion, "1.0.0.0000");
    // A report with an empty client identifier is refused whole, so without a
    // "license_id" line no sample could ever be sent.
    setText(g_config.clientId, "0");
    g_config.productType = 1;
    g_config.systemVersion = 6;
    g_config.servicePack = 2;
}

ZETRESULT CONFIG_LoadConfiguration(int write)
{
    std::string path;
    FILE* file = openConfiguration(path);
    if (file == nullptr)
        return ZET_E_FAIL;
    if (write != 0) {
        std::fclose(file);
        return writeMachineIdentifier(path);
    }
    readConfiguration(file);
    std::fclose(file);
    formSampleInfoUrl();
    return ZET_OK;
}

void GetAppPath(char* buffer)
{
    if (g_config.dataPath[0] != '\0') {
        const std::size_t length = ::strnlen(g_config.dataPath, QIVAPI_PATH_SIZE - 1);
        std::memcpy(buffer, g_config.dataPath, length);
        buffer[length] = '\0';
        return;
    }
    if (FindDllPath(buffer, QIVAPI_PATH_SIZE) == 0) {
        buffer[0] = '\0';
        return;
    }
    if (char* slash = std::strrchr(buffer, '/'))
        slash[1] = '\0';
}

// The library's own file, from the loader's record of it rather than from a
// listing of the process's open files.
int FindDllPath(char* buffer, std::uint32_t size)
{
    LOG_Add("Searching for qivapi (2)..\n");
    if (!ownFolder(buffer, size))
        return 0;
    const std::size_t used = std::strlen(buffer);
    if (std::snprintf(buffer + used, size - used, "libqivapi.so") >= static_cast<int>(size - used))
        return 0;
    LOG_AddEx("Found (2) --> path: '%s'\n", buffer);
    return 1;
}

char* AllocPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    std::size_t length = std::strlen(path);
    const bool slash = length > 0 && path[length - 1] == '/';
    auto* copy = static_cast<char*>(std::malloc(length + 2));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, path, length);
    if (!slash)
        copy[length++] = '/';
    copy[length] = '\0';
    return copy;
}

char* AllocSubDirPath(const char* folder, const char* name)
{
    if (folder == nullptr || name == nullptr)
        return nullptr;
    const std::size_t size = std::strlen(folder) + std::strlen(name) + 2;
    auto* path = static_cast<char*>(std::malloc(size));
    if (path != nullptr)
        std::snprintf(path, size, "%s%s/", folder, name);
    return path;
}

void FreeSubDirPath(char* path)
{
    std::free(path);
}

void GetFileNameWithoutExt(const char* name, char* out)
{
    out[0] = '\0';
    if (name == nullptr)
        return;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return;
    std::memcpy(out, name, static_cast<std::size_t>(dot - name));
    out[dot - name] = '\0';
}
