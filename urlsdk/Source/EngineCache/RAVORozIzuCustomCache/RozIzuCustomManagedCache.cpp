#include "RozIzuCustomManagedCache.h"

#include "Settings.h"
#include "drx/Format.h"
#include "drx/HttpFileAccess.h"
#include "drx/Trace.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace RAVOSDK {

namespace {

bool IsCommentOrBlank(const std::string& line)
{
    return line.empty() || line[0] == '#' || line == "\r";
}

std::string WithoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

void ProxyInfo::Set(const CSettings& settings)
{
    access = settings.m_bProxyAccess;
    authType = settings.m_nProxyAuthType;
    address = settings.m_sProxyAddress;
    port = settings.m_nProxyPort;
    userName = settings.m_sProxyUserName;
    password = settings.m_sProxyPassword;
    userDomain = settings.m_sProxyUserDomain;
}

bool EnsurePrivateFolder(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

CRozIzuCustomManagedCache::CRozIzuCustomManagedCache(uint32_t maxEntries, TldSource tldSource)
    : CRozIzuCustomCache(maxEntries + NUM_RESERVED_ENTRIES, std::move(tldSource))
{
}

bool CRozIzuCustomManagedCache::ValidateCategory(uint16_t id, bool local)
{
    return m_validator && m_validator->ValidateCategory(id, local);
}

void CRozIzuCustomManagedCache::PrintCache(const std::string& fileName)
{
    if (m_bDataFolderUsable)
        CRozIzuCustomCache::PrintCache(fileName);
}

void CRozIzuCustomManagedCache::Init(const CSettings& settings)
{
    CRozIzuCustomCache::Init(settings);
    m_bDataFolderUsable = EnsurePrivateFolder(m_sDataFolder);
    if (!m_bDataFolderUsable)
        DrxTrace("[CRozIzuCustomManagedCache::Init()] Data folder %s is not a private directory; managed cache off.",
                 m_sDataFolder.c_str());
    const CRozIzuSettings& rozIzu = settings.m_rozIzu;
    m_bLocalEnabled = rozIzu.m_bLocalCustomCategoriesEnabled;
    if (!m_bLocalEnabled)
        return;
    m_sLocalIndexUri = rozIzu.m_sLocalCustomCategoriesUri;
    m_proxy.Set(settings);
    CRefCount<CustomMap> map = CreateNewCache(GetCapacity());
    std::string error;
    m_nLocalLastModified = 0;
    LoadLocalCache(*map, nullptr, &m_nLocalLastModified, error);
    Publish(map);
}

void CRozIzuCustomManagedCache::Publish(const CRefCount<CustomMap>& map)
{
    Install(map);
    m_nCacheSize = map->GetCount();
    m_bLoaded = true;
}

CRefCount<drx::IFileAccess> CRozIzuCustomManagedCache::CreateFileAccess(const std::string& uri, const ProxyInfo& proxy,
                                                                        const std::string& folder, std::string& error)
{
    size_t colon = uri.find(':');
    bool absolute = !uri.empty() && uri[0] == '/';
    if (colon == std::string::npos && !absolute) {
        DrxTrace("[CRozIzuCustomManagedCache::CreateFileAccess()] Cannot parse local custom categories URI %s",
                 uri.c_str());
        error = drx::DRXSPrintf("Illegal URI [%s]", uri.c_str());
        return {};
    }
    std::string scheme = absolute ? "file" : uri.substr(0, colon);
    if (scheme == "file") {
        std::string path = absolute ? uri : uri.substr(std::min(uri.size(), colon + 3));
        return CRefCount<drx::IFileAccess>(new drx::CLocalFileAccess(path));
    }
    if (scheme == "http") {
        if (proxy.access)
            return CRefCount<drx::IFileAccess>(new drx::CHttpFileAccess(
                uri, folder, static_cast<drx::http::DRXHttpClient::HttpPxyAuthType>(proxy.authType),
                drx::http::ProxyConfig{proxy.address, proxy.port, proxy.userName, proxy.password, proxy.userDomain}));
        return CRefCount<drx::IFileAccess>(new drx::CHttpFileAccess(uri, folder));
    }
    DrxTrace("[CRozIzuCustomManagedCache::CreateFileAccess()] unsupported protocol scheme [%s] in URI [%s]",
             scheme.c_str(), uri.c_str());
    error = drx::DRXSPrintf("Unsupported protocol scheme [%s] in URI [%s]", scheme.c_str(), uri.c_str());
    return {};
}

bool CRozIzuCustomManagedCache::LoadLocalCache(CustomMap& map, const char* indexUri, int64_t* lastModified,
                                               std::string& error)
{
    std::string index = indexUri ? indexUri : m_sLocalIndexUri;
    DrxTrace("[CRozIzuCustomManagedCache::LoadLocalCache()] Loading local custom categories.");
    CRefCount<drx::IFileAccess> indexFile = CreateFileAccess(index, error);
    if (!indexFile || !indexFile->Open(false, false)) {
        DrxTrace("[CRozIzuCustomManagedCache::LoadLocalCache()] Cannot access local custom categories index file %s.",
                 index.c_str());
        error = drx::DRXSPrintf("Cannot access local custom categories index file [%s]. %s", index.c_str(),
                                error.c_str());
        return false;
    }
    if (lastModified && indexFile->GetLastModified() > *lastModified)
        *lastModified = indexFile->GetLastModified();
    bool ok = true;
    std::string entry;
    while (indexFile->ReadLine(entry)) {
        std::string listUri = WithoutLineEnd(entry);
        if (IsCommentOrBlank(listUri))
            continue;
        CRefCount<drx::IFileAccess> list = CreateFileAccess(listUri, error);
        if (!list || !list->Open(false, false)) {
            DrxTrace("[CRozIzuCustomManagedCache::LoadLocalCache()] Cannot access one of local custom categories URL "
                     "files %s.",
                     listUri.c_str());
            indexFile->Close();
            error = drx::DRXSPrintf("Cannot access one of local custom categories URL files [%s]. %s", listUri.c_str(),
                                    error.c_str());
            return false;
        }
        if (lastModified && list->GetLastModified() > *lastModified)
            *lastModified = list->GetLastModified();
        std::string line;
        while (list->ReadLine(line)) {
            std::string lineError;
            std::string text = WithoutLineEnd(line);
            if (text.empty())
                continue;
            if (!ProcessUrlLine(map, text, true, lineError)) {
                DrxTrace("[CRozIzuCustomCache::LoadLocalCache()] Error processing line [%s] in file [%s]. %s",
                         text.c_str(), listUri.c_str(), lineError.c_str());
                error = drx::DRXSPrintf("In file [%s]. %s ", listUri.c_str(), lineError.c_str());
                ok = false;
            }
        }
        list->Close();
    }
    indexFile->Close();
    DrxTrace("[CRozIzuCustomManagedCache::LoadLocalCache()] Successfully loaded local custom categories. Index file: "
             "[%s]",
             index.c_str());
    return ok;
}

bool CRozIzuCustomManagedCache::LoadLocalCache(const char* indexUri, bool apply, std::string& error)
{
    if (apply && !IsLocalCCChanged(m_nLocalLastModified))
        return true;
    CRefCount<CustomMap> map = CreateNewCache(GetCapacity());
    bool ok = LoadLocalCache(*map, indexUri, nullptr, error);
    if (apply)
        Publish(map);
    return ok;
}

bool CRozIzuCustomManagedCache::IsLocalCCChanged(int64_t& lastModified)
{
    if (!m_bLocalEnabled)
        return false;
    std::string error;
    CRefCount<drx::IFileAccess> indexFile = CreateFileAccess(m_sLocalIndexUri, error);
    if (!indexFile || !indexFile->Open(false, false)) {
        DrxTrace("[CRozIzuCustomCache::IsLocalCCChanged()] Cannot open Local Custom Categories index file [%s].",
                 m_sLocalIndexUri.c_str());
        return false;
    }
    int64_t candidate = std::max(lastModified, indexFile->GetLastModified());
    std::string entry;
    while (indexFile->ReadLine(entry)) {
        std::string listUri = WithoutLineEnd(entry);
        if (IsCommentOrBlank(listUri))
            continue;
        CRefCount<drx::IFileAccess> list = CreateFileAccess(listUri, error);
        if (list && list->Open(false, false)) {
            candidate = std::max(candidate, list->GetLastModified());
            list->Close();
        } else {
            DrxTrace("[CRozIzuCustomCache::IsLocalCCChanged()] Cannot open of Local Custom Categories URL files [%s].",
                     listUri.c_str());
        }
    }
    indexFile->Close();
    if (candidate > lastModified) {
        lastModified = candidate;
        return true;
    }
    return false;
}

} // namespace RAVOSDK
