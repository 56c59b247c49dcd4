#include "QuarantineArchive.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Exception.h>
#include <Poco/StreamCopier.h>
#include <Poco/Zip/Compress.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipCommon.h>
#include <Poco/Zip/ZipStream.h>

#include <sstream>

namespace Tivor::QuarantineArchive {

namespace {

Poco::AutoPtr<Poco::Crypto::Cipher> cipher(const std::string& passphrase, const std::string& salt)
{
    Poco::Crypto::CipherKey key("aes-256-cbc", passphrase, salt, 2000, "md5");
    return Poco::AutoPtr<Poco::Crypto::Cipher>(Poco::Crypto::CipherFactory::defaultFactory().createCipher(key));
}

// The entry's name in the ZIP: the file's own name, unless a ZIP reader would take it for a
// path and refuse it (a backslash is a separator to them, "c:\\" a drive, ".." a way up).
// Those names are stored with "%", "\\" and ":" written as "%25", "%5C" and "%3A", which no
// reader takes for a path; every other name keeps the form older archives have.
std::string zipEntryName(const std::string& fileName)
{
    if (fileName.find('\\') == std::string::npos && Poco::Zip::ZipCommon::isValidPath(fileName))
        return fileName;
    std::string escaped;
    for (const char c : fileName) {
        if (c == '%')
            escaped += "%25";
        else if (c == '\\')
            escaped += "%5C";
        else if (c == ':')
            escaped += "%3A";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

std::string encipher(const std::string& plain, const std::string& passphrase, const std::string& salt)
{
    return cipher(passphrase, salt)->encryptString(plain, Poco::Crypto::Cipher::ENC_NONE);
}

std::string decipher(const std::string& cipherText, const std::string& passphrase, const std::string& salt)
{
    return cipher(passphrase, salt)->decryptString(cipherText, Poco::Crypto::Cipher::ENC_NONE);
}

std::string pack(const std::string& entryName, const std::string& content, const Poco::DateTime& modified)
{
    std::ostringstream out(std::ios::binary);
    Poco::Zip::Compress compress(out, true);
    std::istringstream in(content, std::ios::binary);
    compress.addFile(in, modified, Poco::Path(zipEntryName(entryName), Poco::Path::PATH_UNIX),
                     Poco::Zip::ZipCommon::CM_DEFLATE, Poco::Zip::ZipCommon::CL_MAXIMUM);
    compress.close();
    return out.str();
}

std::string unpack(const std::string& zipBytes, const std::string& entryName)
{
    std::istringstream in(zipBytes, std::ios::binary);
    Poco::Zip::ZipArchive archive(in);
    auto it = archive.findHeader(zipEntryName(entryName));
    if (it == archive.headerEnd())
        it = archive.findHeader(entryName);
    if (it == archive.headerEnd())
        throw Poco::NotFoundException("archive has no entry", entryName);
    in.clear();
    Poco::Zip::ZipInputStream entry(in, it->second);
    std::ostringstream content(std::ios::binary);
    Poco::StreamCopier::copyStream(entry, content);
    return content.str();
}

} // namespace Tivor::QuarantineArchive
