/*
 * Turns one decoded request into a result code and records it as a journal line. Most results come
 * straight from the settings; a File request first has its file read and hashed, and the
 * configured result applies only if that succeeds. The journal line is written before the result
 * is returned, so a client that has its answer can already look for the line.
 */
#include "Requests.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace xev {

namespace {

// Journal fields are TAB-separated, so a TAB or line feed inside a text is written escaped.
std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}


// "<size>\t<md5>" of the file, or the errno of the read that failed.
bool digestFile(const std::string& path, std::string& sizeText, std::string& md5, int& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    std::vector<char> buffer(64 * 1024);
    // Counted from the bytes read rather than taken from the file's metadata, so the size and the
    // digest describe the same data.
    unsigned long long size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            // Saved before close, which may overwrite errno.
            error = errno;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        size += static_cast<unsigned long long>(got);
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    md5.clear();
    // Two hex digits and the NUL that snprintf adds; the 16 bytes of an MD5 become 32 characters.
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
        md5 += hex;
    }
    sizeText = std::to_string(size);
    return true;
}

} // namespace

void Journal::write(const std::vector<std::string>& fields) const
{
    if (!_enabled)
        return;
    std::string line;
    // The separator depends on the line being non-empty, so the first field must not be empty; the
    // callers here pass the call's name.
    for (const auto& field : fields)
        line += (line.empty() ? "" : "\t") + field;
    line += '\n';
    // Opened anew for each line, so a journal deleted between calls is simply created again.
    // O_APPEND with a single write of the finished line puts it at the end of the file.
    const int fd = ::open(_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

XEV_ERROR handle(const wire::Request& request, const std::string& text, const SimSettings& sim,
                 const Journal& journal)
{
    switch (request.op) {
    case wire::Op::Create:
        journal.write({"CREATE"});
        return wire::Ok;
    case wire::Op::Config: {
        constexpr int32_t PasswordOption = 10;
        // Keeps a missing value apart from an empty one, which is journaled as an empty field.
        std::string value = "(null)";
        if (request.hasText != 0)
            value = request.number == PasswordOption ? "<redacted>" : escaped(text);
        journal.write({"CONFIG", std::to_string(request.number), value});
        // 0 means that no option is refused, so option id 0 cannot be made to fail. A refused
        // option has already been journaled.
        return sim.failConfig != 0 && sim.failConfig == request.number ? wire::ConfigRefused : wire::Ok;
    }
    case wire::Op::Start:
        journal.write({"START"});
        return sim.startResult;
    case wire::Op::Log:
        // The code travels as a signed number and is turned back here: 0xC0000001 is written as
        // 3221225473, not as a negative value.
        journal.write({"LOG", std::to_string(static_cast<uint32_t>(request.number)), std::to_string(request.channel),
                       escaped(text)});
        return sim.logResult;
    case wire::Op::File: {
        std::string size;
        std::string md5;
        int error = 0;
        if (!digestFile(text, size, md5, error)) {
            // For a file that does not exist the fields are FILE, the path, ERROR and 2, the errno
            // ENOENT.
            journal.write({"FILE", escaped(text), "ERROR", std::to_string(error)});
            return wire::FileUnreadable;
        }
        journal.write({"FILE", escaped(text), size, md5});
        return sim.sendfileResult;
    }
    case wire::Op::Release:
        journal.write({"RELEASE"});
        return wire::Ok;
    }
    // Reached by an op outside the enum, which decodeRequest already filters out for the daemon.
    return wire::BadOption;
}

} // namespace xev
