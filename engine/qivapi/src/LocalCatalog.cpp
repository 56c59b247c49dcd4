// The local catalog file: one line "name subtype date hour" per signature file in
// force. It is rewritten whole through a temporary file, so a crash leaves either
// the old or the new catalog, never a torn one that the next run would delete.
#include "SignatureUpdate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An entry the run left as it was.
constexpr std::uint32_t kTypeInForce = 1;

std::string signatureFolder()
{
    return CONFIG_Get()->sigsPath;
}

std::string catalogPath()
{
    return signatureFolder() + "/" + kLocalCatalogName;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> wordsOf(const char* line)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* c = line; *c != '\0'; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\v' || *c == '\f') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// The writer never makes a word wider than its field; such a line is treated as
// damaged, as a line missing a word is.
bool parseLine(const char* line, QIVSIG_LOCAL_ENTRY* entry)
{
    const std::vector<std::string> words = wordsOf(line);
    if (words.size() < 4 || words[0].size() > kLocalName || words[2].size() > kDateText
        || words[3].size() > kHourText)
        return false;
    char* end = nullptr;
    errno = 0;
    const long subType = std::strtol(words[1].c_str(), &end, 10);
    if (end == words[1].c_str() || errno != 0 || subType < INT32_MIN || subType > INT32_MAX)
        return false;
    *entry = QIVSIG_LOCAL_ENTRY{};
    entry->SubType = static_cast<std::int32_t>(subType);
    std::snprintf(entry->Name, sizeof entry->Name, "%s", words[0].c_str());
    std::snprintf(entry->Date, sizeof entry->Date, "%s", words[2].c_str());
    std::snprintf(entry->Hour, sizeof entry->Hour, "%s", words[3].c_str());
    return true;
}

} // namespace

ZETRESULT ReadLocalCatalog(QIVSIG_LOCAL_CATALOG* catalog)
{
    if (catalog == nullptr)
        return ZET_E_FAIL;
    const std::string path = catalogPath();
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr)
        return ZET_E_FAIL;
    char line[kLocalName + 1];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        QIVSIG_LOCAL_ENTRY entry;
        if (!parseLine(line, &entry)) {
            std::fclose(file);
            ::unlink(path.c_str());
            return ZET_E_FAIL;
        }
        // A name that could leave the folder never names a file of ours.
        if (catalog->Count >= kLocalEntries || !IsSafeUpdateName(entry.Name)
            || !exists(signatureFolder() + "/" + entry.Name + ".sig"))
            continue;
        catalog->Entries[catalog->Count++] = entry;
    }
    std::fclose(file);
    catalog->Loaded = 1;
    return ZET_OK;
}

namespace {

bool syncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The files this run put in force, and their names in the folder, reach the disk before the
// catalog names them: a crash must not leave it naming a torn file that later patches start
// from. One sync per file taken and one for the folder; the files the run left alone are
// already there.
bool syncTaken(const QIVSIG_LOCAL_CATALOG& catalog)
{
    bool any = false;
    bool synced = true;
    for (std::int32_t i = 0; i < catalog.Count && i < kLocalEntries; ++i) {
        const QIVSIG_LOCAL_ENTRY& entry = catalog.Entries[i];
        if (entry.Result != 0 || entry.TypeUpdate == 0 || entry.TypeUpdate == kTypeInForce
            || !IsSafeUpdateName(entry.Name))
            continue;
        any = true;
        synced = syncPath(signatureFolder() + "/" + entry.Name + ".sig", O_NOFOLLOW) && synced;
    }
    return !any || (syncPath(signatureFolder(), O_DIRECTORY) && synced);
}

} // namespace

ZETRESULT WriteLocalCatalog(const QIVSIG_LOCAL_CATALOG* catalog)
{
    if (catalog == nullptr)
        return ZET_E_FAIL;
    if (!syncTaken(*catalog))
        return ZET_E_FAIL;
    std::string text;
    for (std::int32_t i = 0; i < catalog->Count && i < kLocalEntries; ++i) {
        const QIVSIG_LOCAL_ENTRY& entry = catalog->Entries[i];
        if (entry.Result != 0)
            continue;
        char line[kLocalName + 64];
        std::snprintf(line, sizeof line, "%s %d %s %s\n", entry.Name, entry.SubType, entry.Date, entry.Hour);
        text += line;
    }
    const std::string path = catalogPath();
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return ZET_E_FAIL;
    const bool written = writeWhole(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ZET_E_FAIL;
    }
    return ZET_OK;
}

namespace {

bool allDigits(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return text[length] == '\0';
}

} // namespace

void NewestStamp(const QIVSIG_LOCAL_CATALOG* catalog, char* date, char* hour)
{
    std::string newest = "00000000000000";
    for (std::int32_t i = 0; catalog != nullptr && i < catalog->Count && i < kLocalEntries; ++i) {
        const QIVSIG_LOCAL_ENTRY& entry = catalog->Entries[i];
        if (!allDigits(entry.Date, kDateText) || !allDigits(entry.Hour, kHourText))
            continue;
        const std::string joined = std::string(entry.Date) + entry.Hour;
        if (joined > newest)
            newest = joined;
    }
    std::snprintf(date, kDateText + 1, "%s", newest.substr(0, kDateText).c_str());
    std::snprintf(hour, kHourText + 1, "%s", newest.substr(kDateText).c_str());
}

ZETRESULT GetUpdateInfo(QIVAPI_UPDATE_INFO* info)
{
    std::snprintf(info->SignatureDate, sizeof info->SignatureDate, "00/00/0000 00:00:00");
    auto* catalog = static_cast<QIVSIG_LOCAL_CATALOG*>(std::calloc(1, sizeof(QIVSIG_LOCAL_CATALOG)));
    if (catalog == nullptr)
        return ZET_E_NO_MEMORY;
    const ZETRESULT read = ReadLocalCatalog(catalog);
    if (read == ZET_OK) {
        char date[kDateText + 1];
        char hour[kHourText + 1];
        NewestStamp(catalog, date, hour);
        std::snprintf(info->SignatureDate, sizeof info->SignatureDate, "%.2s/%.2s/%.4s %.2s:%.2s:%.2s", date + 6,
                      date + 4, date, hour, hour + 2, hour + 4);
    }
    std::free(catalog);
    return read;
}
