/*
 * Builds a client TLS context from the system's default authorities and adds those found in one
 * folder. The folder passes an owner and mode check before its files are listed, sorted and read
 * into the context. A missing folder adds nothing and logs nothing, while a refused folder or a
 * file that Poco cannot load is logged and skipped, leaving the context usable.
 */
#include "Tivor/Tls/TlsClientContext.h"

#include <Poco/Crypto/X509Certificate.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace Tivor::Tls {

namespace {

constexpr int VerificationDepth = 9;
constexpr const char* CipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("TLS");
}

// A folder that another user could write to would let that user add a trusted authority.
bool isSafeFolder(const std::string& folder)
{
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0) {
        return false;
    }
    // Mode 0755 owned by root passes; 0775 fails on the group write bit and 0777 on both bits.
    return S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> pemFiles(const std::string& folder)
{
    std::vector<std::string> files;
    // A folder that cannot be opened gives an empty loop through the error code, not an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".pem" && entry.is_regular_file(error)) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void addFolderAuthorities(Poco::Net::Context& context, const std::string& folder)
{
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        return;
    }
    if (!isSafeFolder(folder)) {
        LOG4CPLUS_ERROR(logger(), "Ignoring CA folder " << folder << ": unsafe owner or mode");
        return;
    }
    for (const std::string& file : pemFiles(folder)) {
        // The try is inside the loop so that one bad file does not keep the later ones from
        // loading.
        try {
            for (const auto& certificate : Poco::Crypto::X509Certificate::readPEM(file)) {
                context.addCertificateAuthority(certificate);
            }
        } catch (const Poco::Exception& e) {
            LOG4CPLUS_ERROR(logger(), "Ignoring CA file " << file << ": " << e.displayText());
        }
    }
}

} // namespace

Poco::Net::Context::Ptr createClientContext(const std::string& caFolder)
{
    // The true loads the default CA store, so the folder's certificates add to it and do not
    // replace it.
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::CLIENT_USE, "", "", "",
        Poco::Net::Context::VERIFY_RELAXED, VerificationDepth, true, CipherList);
    addFolderAuthorities(*context, caFolder);
    return context;
}

} // namespace Tivor::Tls
