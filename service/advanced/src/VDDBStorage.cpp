/*
 * Keeps a set of file hashes in memory and mirrors it to an encrypted, comma-separated file under
 * the data folder's etc/. The constructor makes the cipher from the stored secrets and then loads
 * the file; look-ups after that use memory alone. The first addition starts a timer, and the
 * timer, a count of additions and the destructor each rewrite the whole file. Additions, look-ups
 * and timer runs share one lock. Failures to read, decrypt or write are logged and not passed on.
 */
#include "Tivor/Verdane/VDDBStorage.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Base/AtomicFile.h"
#include "Tivor/Base/SecretStore.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Exception.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Tivor::Verdane {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("vd_tech");
    return instance;
}

// One list lock for the unit; no other lock of the module is taken while it is held.
std::mutex& listMutex()
{
    static std::mutex instance;
    return instance;
}

// How many additions are only counted before the next one writes: after a write, 100 go by and the
// 101st writes. A hash already in the set counts as well.
constexpr uint64_t AdditionsPerWrite = 100;

// The whole file, or nothing when it cannot be read. A link in its place is not followed.
bool readWhole(const std::string& path, std::string& bytes)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of programs the service launches.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            // Pieces read before the error stay in bytes, so a caller must not use them after
            // false.
            return false;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

} // namespace

AbstractVDDBStorage::AbstractVDDBStorage(const std::string& fileName)
    : _path(AppDataPath::GetAppDataPath().toString() + "etc/" + fileName)
{
}

PlainCsvVDDBStorage::PlainCsvVDDBStorage(SecretStore& secrets, long flushPeriodMs)
    : AbstractVDDBStorage(FileName), _timer(0, flushPeriodMs)
{
    try {
        // The 2000 rounds and the md5 digest are part of how the key is derived. Changing either
        // makes existing files unreadable.
        const Poco::Crypto::CipherKey key(secrets.get(CipherNameSecret), secrets.get(PassphraseSecret),
                                          secrets.get(SaltSecret), 2000, "md5");
        _cipher = Poco::Crypto::CipherFactory::defaultFactory().createCipher(key);
    } catch (const std::exception& error) {
        // Without its key the list works in memory only: files may be sent again after a restart.
        LOG4CPLUS_ERROR(logger(), "Verdane data storage has no cipher: " << error.what());
    }
    // Has to come after the cipher is made, because reading decrypts with it.
    _hashes = readCsv(_path);
}

PlainCsvVDDBStorage::~PlainCsvVDDBStorage()
{
    // The timer is stopped first, which lets a running callback finish, so none uses the list
    // during the last write. The list lock must not be held here: the callback takes it, and the
    // two would wait for each other.
    if (_timerStarted) {
        _timer.stop();
        _timerStarted = false;
    }
    writeCsv(_path, _hashes);
    _additions = 0;
}

void PlainCsvVDDBStorage::addHash(const std::string& hash)
{
    std::lock_guard<std::mutex> lock(listMutex());
    _hashes.insert(hash);
    // The timer's start delay is 0, so its first run writes this hash almost at once from its own
    // thread, after waiting for the lock held here.
    if (!_timerStarted) {
        _timer.start(Poco::TimerCallback<PlainCsvVDDBStorage>(*this, &PlainCsvVDDBStorage::onFlushTimer));
        _timerStarted = true;
    }
    if (_additions < AdditionsPerWrite) {
        ++_additions;
    } else {
        writeCsv(_path, _hashes);
        _additions = 0;
    }
}

bool PlainCsvVDDBStorage::containsHash(const std::string& hash) const
{
    std::lock_guard<std::mutex> lock(listMutex());
    return _hashes.count(hash) != 0;
}

void PlainCsvVDDBStorage::onFlushTimer(Poco::Timer& /*timer*/)
{
    std::lock_guard<std::mutex> lock(listMutex());
    writeCsv(_path, _hashes);
    _additions = 0;
}

PlainCsvVDDBStorage::hashList PlainCsvVDDBStorage::readCsv(const std::string& path) const
{
    hashList hashes;
    std::string bytes;
    if (!readWhole(path, bytes)) {
        LOG4CPLUS_ERROR(logger(), "Verdane data storage not found, path: " << path);
        return hashes;
    }
    std::string text;
    try {
        if (_cipher.isNull())
            throw Poco::IllegalStateException("no cipher");
        text = _cipher->decryptString(bytes, Poco::Crypto::Cipher::ENC_NONE);
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(logger(), "Decrypt generated exception: what():" << error.what());
        return hashes;
    }
    // A "," at the very end ends the last piece; one between two commas is an empty piece.
    size_t start = 0;
    // "aa,,bb" gives "aa", an empty piece and "bb"; in "aa,bb," start reaches the text's size
    // after "bb" and the loop ends without an empty piece.
    while (start < text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        hashes.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return hashes;
}

void PlainCsvVDDBStorage::writeCsv(const std::string& path, const hashList& hashes) const
{
    // An empty list leaves the file as it is, so a file that could not be read is not replaced
    // before a first addition.
    if (hashes.empty())
        return;
    std::string text;
    bool first = true;
    for (const auto& hash : hashes) {
        if (!first)
            text += ',';
        text += hash;
        first = false;
    }
    std::string bytes;
    try {
        if (_cipher.isNull())
            throw Poco::IllegalStateException("no cipher");
        bytes = _cipher->encryptString(text, Poco::Crypto::Cipher::ENC_NONE);
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(logger(), "Encrypt generated exception: what():" << error.what());
        return;
    }
    try {
        // Only the owner may read or write the file.
        writeFileAtomically(path, bytes, 0600);
    } catch (const std::exception&) {
        LOG4CPLUS_ERROR(logger(), "Can't open file to for verdane data storage, path: " << path);
    }
}

} // namespace Tivor::Verdane
