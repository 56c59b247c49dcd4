/*
 * Turns the engine's text catalogue into metadata rows and loads the files those rows name.
 * Reading and parsing are separate steps: readInstalledSignatures fetches the catalogue through
 * the bounded reader and passes its text to the parser, which keeps a line only if its name,
 * subtype and date all hold. loadInstalledSignature later takes one row's file name, checks it
 * again and uses the same reader for the content.
 */
#include "Tivor/QivUpdater/InstalledSignatures.h"

#include "Tivor/Base/Descriptor.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

namespace {

// Starts with a dot, which plainName refuses, so no item can name the catalogue itself.
constexpr const char* CatalogName = ".localCatalog.txt";
// Larger than any set the engine takes, as the engine's own bound.
constexpr off_t MaxSignatureFile = off_t(512) * 1024 * 1024;
// The record lists at most 30 files of one short line each.
constexpr off_t MaxCatalog = 64 * 1024;
constexpr int32_t FileIdBase = 0x10000000;

std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos)
            break;
        // npos is the largest size_t, so the minimum becomes the line's end when no blank follows
        // the last word.
        const size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// The engine's own rule for names that may become paths.
bool plainName(std::string_view name)
{
    if (name.empty() || name.front() == '.' || name.find("..") != std::string_view::npos)
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

bool number(std::string_view text, int& value)
{
    // from_chars reports overflow as an error, and the end check refuses trailing text such as
    // "12x". A minus sign is accepted, so callers check the range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool digits(std::string_view text, size_t count, int& value)
{
    // The digit check shuts out the minus sign that number() would take; the lengths used, 8 and
    // 6, always fit an int.
    return text.size() == count && text.find_first_not_of("0123456789") == std::string_view::npos
        && number(text, value);
}

bool stampOf(std::string_view date, std::string_view hour, Poco::DateTime& out)
{
    int day = 0;
    int time = 0;
    if (!digits(date, 8, day) || !digits(hour, 6, time))
        return false;
    // 20250103 splits into 2025, 202501 % 100 = 1 and 3; an hour of 120000 gives 12, 0 and 0.
    const int year = day / 10000;
    const int month = day / 100 % 100;
    const int mday = day % 100;
    const int hours = time / 10000;
    const int minutes = time / 100 % 100;
    const int seconds = time % 100;
    // The store's dates count from the first day of the Gregorian calendar.
    if (year < 1583 || !Poco::DateTime::isValid(year, month, mday, hours, minutes, seconds))
        return false;
    out = Poco::DateTime(year, month, mday, hours, minutes, seconds);
    return true;
}

// Reads a whole regular file of bounded size through one descriptor.
bool readBounded(const std::string& path, off_t limit, std::vector<unsigned char>& data)
{
    // O_NOFOLLOW refuses a link only as the last path component. O_NONBLOCK keeps the open from
    // waiting on a FIFO, which S_ISREG then rejects.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return false;
    data.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file shrank after fstat; the read fails rather than return a partly
        // filled buffer as whole.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string withSlash(const std::string& folder)
{
    // An empty folder stays empty, so the path is relative instead of starting at the root.
    return !folder.empty() && folder.back() != '/' ? folder + "/" : folder;
}

} // namespace

std::vector<UpdateManager::SignatureMetaData> parseInstalledSignatures(std::string_view text)
{
    std::vector<UpdateManager::SignatureMetaData> found;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::vector<std::string_view> words = wordsOf(text.substr(at, end - at));
        // Moves past the newline before any check, so a refused line cannot stall the loop.
        at = end + 1;
        int subtype = 0;
        UpdateManager::SignatureMetaData entry;
        // Only a subtype of the store's id space names a store row.
        if (words.size() != 4 || !plainName(words[0]) || !number(words[1], subtype) || subtype <= 0
            || subtype > 0xFFF || !stampOf(words[2], words[3], entry.file_date))
            continue;
        entry.file_name = std::string(words[0]) + ".sig";
        // Subtypes 1 to 0xFFF give ids 0x10000001 to 0x10000FFF. Repeated subtypes are all kept,
        // in file order.
        entry.file_id = FileIdBase + subtype;
        entry.is_full = true;
        entry.updated = true;
        found.push_back(std::move(entry));
    }
    return found;
}

std::vector<UpdateManager::SignatureMetaData> readInstalledSignatures(const std::string& folder)
{
    std::vector<unsigned char> text;
    if (!readBounded(withSlash(folder) + CatalogName, MaxCatalog, text))
        return {};
    return parseInstalledSignatures(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

bool loadInstalledSignature(const std::string& folder, UpdateManager::SignatureItem& item)
{
    // Reads straight into the item, so after a failure file_blob may have changed while file_hash
    // keeps its earlier value.
    if (!plainName(item.file_name) || !readBounded(withSlash(folder) + item.file_name, MaxSignatureFile, item.file_blob))
        return false;
    Poco::MD5Engine md5;
    md5.update(item.file_blob.data(), item.file_blob.size());
    item.file_hash = Poco::DigestEngine::digestToHex(md5.digest());
    return true;
}

} // namespace Tivor
