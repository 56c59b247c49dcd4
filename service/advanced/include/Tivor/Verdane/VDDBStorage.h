#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Timer.h>

#include <cstdint>
#include <string>
#include <unordered_set>

namespace Poco::Crypto {
class Cipher;
}

namespace Tivor {
class SecretStore;
}

namespace Tivor::Verdane {

// The digests of files already sent to the advanced-security engine, so that each content is
// sent once, also across restarts.
class AbstractVDDBStorage {
public:
    // path: <data>/etc/<fileName>
    explicit AbstractVDDBStorage(const std::string& fileName);
    virtual ~AbstractVDDBStorage() = default;
    AbstractVDDBStorage(const AbstractVDDBStorage&) = delete;
    AbstractVDDBStorage& operator=(const AbstractVDDBStorage&) = delete;

    virtual void addHash(const std::string& hash) = 0;
    virtual bool containsHash(const std::string& hash) const = 0;

    const std::string& path() const { return _path; }

protected:
    std::string _path;
};

// The list in memory, and enciphered in <data>/etc/vddb.csv: the digests joined by ",".
// The file is written by a timer (at once after the first addition, then every period), on
// every 101st addition and on destruction; each write replaces the file whole, so a crash
// leaves the old list or the new one.
class PlainCsvVDDBStorage : public AbstractVDDBStorage {
public:
    using hashList = std::unordered_set<std::string>;

    static constexpr const char* FileName = "vddb.csv";
    static constexpr long DefaultFlushPeriodMs = 600000;
    // The key material, in the secrets file.
    static constexpr const char* CipherNameSecret = "vddb.cipher.name";
    static constexpr const char* PassphraseSecret = "vddb.cipher.passphrase";
    static constexpr const char* SaltSecret = "vddb.cipher.salt";

    explicit PlainCsvVDDBStorage(SecretStore& secrets, long flushPeriodMs = DefaultFlushPeriodMs);
    ~PlainCsvVDDBStorage() override;

    void addHash(const std::string& hash) override;
    bool containsHash(const std::string& hash) const override;

    hashList readCsv(const std::string& path) const;
    void writeCsv(const std::string& path, const hashList& hashes) const;

private:
    void onFlushTimer(Poco::Timer& timer);

    hashList _hashes;
    Poco::Timer _timer;
    bool _timerStarted = false;
    uint64_t _additions = 0;
    // Ciphering changes the cipher object's state, also on the const reading path.
    mutable Poco::AutoPtr<Poco::Crypto::Cipher> _cipher;
};

} // namespace Tivor::Verdane
