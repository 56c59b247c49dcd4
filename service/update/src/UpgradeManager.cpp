/*
 * Keeps a signed upgrade script up to date on disk and runs it, on a timer that a configuration
 * switch turns on and off. On a tick, two tasks may fall due: first the script is checked against
 * a freshly downloaded signature and fetched again if it does not match, then it is verified once
 * more and executed. The time of a task's last success is kept in the configuration, so a failed
 * task stays due and is tried again on the next tick. The lifecycle flag and the timer have
 * separate mutexes, because stopping the timer waits for a running tick. The check and the upgrade
 * are each serialized by a mutex of their own.
 */
#include "Tivor/Upgrade/UpgradeManager.h"

#include "Tivor/Base/Descriptor.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/Process/ProcessRunner.h"

#include <Poco/Crypto/ECDSADigestEngine.h>
#include <Poco/Crypto/ECKey.h>
#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/String.h>
#include <Poco/Timestamp.h>
#include <Poco/URI.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::Upgrade {

namespace {

using Configuration::IConfigurationManager;
constexpr auto Default = IConfigurationManager::PROFILE_DEFAULT;
// Chunk size in bytes for both the download loop and the hashing loop, so neither holds a whole
// script in memory.
constexpr size_t BlockSize = 8192;

// Whole seconds since the Unix epoch. This clock can be set back, which is why the code that
// subtracts times has to cope with negative results.
int64_t wallClock()
{
    return Poco::Timestamp().epochTime();
}

} // namespace

// The settings are normalized inside the initializer, so _settings is complete from the moment it
// exists. The parameter is moved from there, so the body must use _settings and not settings.
UpgradeManager::UpgradeManager(Configuration::ConfigurationManager& configuration, Settings settings)
    : _configuration(configuration), _settings([&] {
          // Paths are later built by plain concatenation, which needs the trailing slash. An empty
          // folder is left empty: adding a slash would turn a relative path into one under the
          // file system root.
          if (!settings.dataFolder.empty() && settings.dataFolder.back() != '/')
              settings.dataFolder += '/';
          if (!settings.now)
              settings.now = wallClock;
          return std::move(settings);
      }()),
      _logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("upg_mngr")))
{
    _configuration.configChanged += Poco::delegate(this, &UpgradeManager::onConfigChanged);
}

// The order matters. Unsubscribing comes first, so that no new configuration change can reach an
// object that is being torn down, and the timer is stopped last.
UpgradeManager::~UpgradeManager()
{
    _configuration.configChanged -= Poco::delegate(this, &UpgradeManager::onConfigChanged);
    if (_initialized)
        uninitialize();
    // A change handler that read _initialized before it was cleared can still start the timer
    // after uninitialize() has stopped it. This second look under the timer mutex catches that
    // case.
    const std::lock_guard lock(_timerMutex);
    if (_timerStarted)
        _timer.stop();
    _timerStarted = false;
}

// Returns true even when automatic upgrades are switched off; in that case the timer stays idle
// until onConfigChanged() sees the switch turned on.
bool UpgradeManager::initialize()
{
    {
        // Both fields are set before the switch is read. _startTimer() computes its delay from
        // _startTime, and a switch change arriving from now on is already handled by
        // onConfigChanged(). If both paths try to start the timer, the second finds it running and
        // only logs.
        Poco::Mutex::ScopedLock lock(_mutex);
        _startTime = _settings.now();
        _initialized = true;
    }
    if (_configuration.getBool(Default, Configuration::upgrade_autoupgrade_enable, false)) {
        LOG4CPLUS_INFO(_logger, "Starting upgrade microtask timer");
        _startTimer();
    }
    return true;
}

// Clears the flag before stopping the timer, so that later configuration changes are ignored
// instead of starting it again. If the timer was not running, the stop only logs an error.
void UpgradeManager::uninitialize()
{
    {
        Poco::Mutex::ScopedLock lock(_mutex);
        _initialized = false;
    }
    // Outside the manager's mutex: the stop waits for a running tick.
    _stopTimer();
}

void UpgradeManager::onConfigChanged(const void*, const std::string& key)
{
    // Changes to other keys leave before a lock is taken. That includes the last-run times that
    // the timer's own tick writes.
    if (key != Configuration::upgrade_autoupgrade_enable)
        return;
    {
        // The lock covers just the flag. Holding it while stopping the timer would keep other
        // users of the mutex waiting for as long as a tick runs.
        Poco::Mutex::ScopedLock lock(_mutex);
        if (!_initialized)
            return;
    }
    if (_configuration.getBool(Default, Configuration::upgrade_autoupgrade_enable, false))
        _startTimer();
    else
        _stopTimer();
}

// Arms the timer with the start delay counted from initialize(), not from this call, so switching
// upgrades on late does not wait the full delay again. The intervals are read here only; changing
// them takes effect at the next start.
void UpgradeManager::_startTimer()
{
    const std::lock_guard lock(_timerMutex);
    if (_timerStarted) {
        LOG4CPLUS_ERROR(_logger, "Trying to start already started timer");
        return;
    }
    const auto startDelay = static_cast<int64_t>(
        _configuration.getUInt64(Default, Configuration::upgrade_autoupgrade_start_delay_seconds, false));
    const auto period =
        static_cast<int64_t>(_configuration.getUInt64(Default, Configuration::upgrade_microtask_period_seconds, false));
    const int64_t elapsed = _settings.now() - _startTime;
    // With a start delay of 300 seconds, a call 120 seconds after initialize() waits 180 more, and
    // a call after 500 seconds waits 0. If the clock was set back by 60 seconds, elapsed is -60
    // and the wait grows to 360.
    const int64_t delay = elapsed < startDelay ? startDelay - elapsed : 0;
    // Poco takes milliseconds, so 180 seconds becomes 180000. A periodic interval of zero makes
    // Poco call back just once.
    _timer.setStartInterval(static_cast<long>(delay * 1000));
    _timer.setPeriodicInterval(static_cast<long>(period * 1000));
    LOG4CPLUS_TRACE(_logger, "Starting microtask timer with period " << period << " seconds, start delay " << delay
                                                                      << " seconds");
    _timer.start(Poco::TimerCallback<UpgradeManager>(*this, &UpgradeManager::_onTimer));
    _timerStarted = true;
    LOG4CPLUS_DEBUG(_logger, "Microtask timer has been enabled");
}

void UpgradeManager::_stopTimer()
{
    const std::lock_guard lock(_timerMutex);
    if (!_timerStarted) {
        LOG4CPLUS_ERROR(_logger, "Trying to stop already stopped timer");
        return;
    }
    // Poco lets a running callback finish before stop() returns, and _timerMutex is held
    // meanwhile. The tick must therefore not take this mutex or stop the timer itself, or both
    // threads would wait forever.
    _timer.stop();
    _timerStarted = false;
    LOG4CPLUS_TRACE(_logger, "Upgrade microtask timer has been disabled");
}

// Runs on the timer's thread. The script check goes before the upgrade, so an upgrade due in the
// same tick uses the script just fetched. The upgrade is attempted even if the check failed; as a
// failed check deletes the files, it then finds no script and fails too.
void UpgradeManager::_onTimer(Poco::Timer&)
{
    LOG4CPLUS_TRACE(_logger, "On timer event");
    if (_configuration.getString(Default, Configuration::upgrade_engine_url, false).empty()) {
        LOG4CPLUS_ERROR(_logger, "Upgrade script URL is not set, no action will be performed");
        return;
    }
    _checkAndRunPeriodicTask(Configuration::upgrade_engine_check_period_seconds,
                             Configuration::upgrade_engine_check_last_datetime, "upgrade script update",
                             &UpgradeManager::doUpgradeEngineCheck);
    _checkAndRunPeriodicTask(Configuration::upgrade_autoupgrade_period_seconds,
                             Configuration::upgrade_autoupgrade_last_datetime, "product upgrade",
                             &UpgradeManager::doUpgrade);
}

// Runs the task if at least the configured period has passed since its last success. The tick
// interval thus limits how finely periods are honoured, and also sets the pace of retries.
void UpgradeManager::_checkAndRunPeriodicTask(const std::string& periodKey, const std::string& lastKey,
                                              const std::string& name, bool (UpgradeManager::*task)() const) const
{
    const auto retry = _configuration.getUInt64(Default, Configuration::upgrade_microtask_period_seconds, false);
    const auto period = static_cast<int64_t>(_configuration.getUInt64(Default, periodKey, false));
    const auto last = static_cast<int64_t>(_configuration.getUInt64(Default, lastKey, false));
    // With a period of 86400, a last run at 1000000 and a current time of 1050000, elapsed is
    // 50000 and the task is skipped; from 1086400 on it runs. A negative value means the stored
    // time lies in the future, and waiting for the clock to catch up could block upgrades for
    // long, so the task runs at once.
    const int64_t elapsed = _settings.now() - last;
    if (elapsed < 0) {
        LOG4CPLUS_WARN(_logger, "Incorrect time passed since last " << name << ", assuming update should run");
    } else if (elapsed < period) {
        LOG4CPLUS_TRACE(_logger, "Too early to run " << name << ": passed " << elapsed << " seconds, interval is "
                                                     << period);
        return;
    }
    if ((this->*task)()) {
        // The clock is read again, so the next period counts from the end of the task and not from
        // its start. On failure the key stays untouched, which keeps the task due.
        _configuration.setUInt64(Default, lastKey, static_cast<uint64_t>(_settings.now()), false, false);
        LOG4CPLUS_DEBUG(_logger, "Ran " << name << " successfully, will run again after " << period << " seconds");
    } else {
        LOG4CPLUS_ERROR(_logger, "Failed to run " << name << ", will retry again after " << retry << " seconds");
    }
}

std::string UpgradeManager::_getDownloadFolder() const
{
    return _settings.dataFolder + DownloadFolderName + "/";
}

// Takes the file name from the last path segment of the script URL, so a path of /tools/run.sh is
// saved as run.sh and a query string plays no part. The name depends on the current configuration:
// a changed URL can lead to a different file.
std::string UpgradeManager::_getUpgradeScriptSavePath() const
{
    std::string name = DefaultScriptName;
    const std::string url = _configuration.getString(Default, Configuration::upgrade_engine_url, false);
    try {
        std::vector<std::string> segments;
        Poco::URI(url).getPathSegments(segments);
        if (!segments.empty())
            name = segments.back();
        else
            LOG4CPLUS_WARN(_logger, "Upgrade script URL has no script name, will save with default name \"" << name
                                                                                                         << "\"");
    } catch (const Poco::Exception&) {
        LOG4CPLUS_ERROR(_logger, "Failed to parse upgrade script URL, will save with default name \"" << name << "\"");
    }
    // A segment such as ".." would leave the download folder.
    if (name == "." || name == "..")
        name = DefaultScriptName;
    return _getDownloadFolder() + name;
}

// Creates the folder if needed, then tests what is really there. Only the last level is created,
// so the data folder must already exist. Mode 0755 passes, while 0775 is refused because of the
// group write bit.
bool UpgradeManager::downloadFolderIsSafe() const
{
    // No trailing slash here, unlike _getDownloadFolder(): with one, lstat would follow a symbolic
    // link and report its target, and the link would go unnoticed.
    const std::string folder = _settings.dataFolder + DownloadFolderName;
    // The result of mkdir is not an error check, since the folder usually exists already. The
    // chmod restores owner bits that the umask may have removed, and applies just to a folder
    // created by this call.
    if (::mkdir(folder.c_str(), 0700) == 0)
        ::chmod(folder.c_str(), 0700);
    struct stat st {};
    // The script runs as root from here: a link, a folder of someone else's or one others may
    // write would let them choose what runs.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        LOG4CPLUS_ERROR(_logger, "Download folder is not safe: " << folder);
        return false;
    }
    return true;
}

// Fetches a URL into a file and turns failures into a logged false. The target is opened only
// after a 200 answer, so a refused request leaves the old file alone, but a failure during the
// transfer leaves a partial one. The caller does the cleaning up.
bool UpgradeManager::_downloadFile(const std::string& url, const std::string& path) const
{
    if (!downloadFolderIsSafe())
        return false;
    LOG4CPLUS_DEBUG(_logger, "Trying to download " << logSafe(url) << " to " << path);
    try {
        const Poco::URI uri(url);
        const std::string scheme = Poco::toLower(uri.getScheme());
        std::unique_ptr<Poco::Net::HTTPClientSession> session;
        if (scheme == "https") {
            session = std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(),
                                                                      _settings.tlsContext());
        } else if (scheme == "http") {
            session = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
        } else {
            LOG4CPLUS_ERROR(_logger, "Invalid protocol: " << logSafe(uri.getScheme()));
            return false;
        }
        if (_configuration.getBool(Default, Configuration::proxy_enabled, false)) {
            session->setProxy(_configuration.getString(Default, Configuration::proxy_host, false),
                              static_cast<Poco::UInt16>(_configuration.getUInt64(Default, Configuration::proxy_port, false)));
            session->setProxyCredentials(_configuration.getString(Default, Configuration::proxy_user, false),
                                         _configuration.getString(Default, Configuration::proxy_password, false));
        }
        // A server must not send a chunked answer to an HTTP/1.0 request.
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathAndQuery(),
                                       Poco::Net::HTTPMessage::HTTP_1_0);
        session->sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& body = session->receiveResponse(response);
        LOG4CPLUS_TRACE(_logger, "Webserver returned code " << static_cast<int>(response.getStatus()));
        // Redirects are not followed; a 301 or 302 counts as a failure like other codes.
        if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK)
            throw Poco::Net::HTTPException("Webserver returned: " + response.getReason());
        // Root's own file: never through a link that someone planted.
        const Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            throw Poco::FileException("cannot create " + path);
        char block[BlockSize];
        // The last read usually falls short and sets the fail state, yet still delivers bytes,
        // hence the gcount() test. A body of 20000 bytes arrives as 8192, 8192 and 3616, and the
        // next read yields 0 and ends the loop.
        while (body.read(block, sizeof block) || body.gcount() > 0) {
            const auto got = static_cast<size_t>(body.gcount());
            size_t written = 0;
            while (written < got) {
                // write() may accept fewer bytes than offered, so the loop goes on from the offset
                // reached. An interrupted call is repeated, while a result of zero counts as an
                // error, as repeating it might not end.
                const ssize_t n = ::write(fd.get(), block + written, got - written);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw Poco::WriteFileException(path);
                written += static_cast<size_t>(n);
            }
        }
        // The loop ends in the same way at the end of the body and on a stream error; only the bad
        // bit tells them apart.
        if (body.bad())
            throw Poco::IOException("reading the answer of " + url);
        LOG4CPLUS_DEBUG(_logger, "File " << logSafe(url) << " was successfully downloaded to " << path);
        return true;
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(_logger, "Failed to download file " << logSafe(url) << " reason: " << logSafe(e.displayText()));
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(_logger, "Failed to download file " << logSafe(url) << " reason: " << logSafe(e.what()));
    }
    return false;
}

// Returns the raw bytes of the file. A missing file and an empty one both give an empty digest,
// which the callers treat as having no signature.
Poco::DigestEngine::Digest UpgradeManager::_readSignature(const std::string& path) const
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return Poco::DigestEngine::Digest(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hashes the script with SHA-256 and checks the ECDSA signature against the configured public key.
// A missing key, an unparsable key and an unreadable script all give false. engineCheck() relies
// on this: on the first run there is no script yet, and the false leads to its download.
bool UpgradeManager::_verifyUpgradeScript(const std::string& path, const Poco::DigestEngine::Digest& signature) const
{
    const std::string keyText = _configuration.getString(Default, Configuration::upgrade_sign_public_key, false);
    if (keyText.empty()) {
        LOG4CPLUS_ERROR(_logger, "Failed to get EC public key from configuration");
        return false;
    }
    try {
        std::istringstream keyStream(keyText);
        const Poco::Crypto::ECKey key(&keyStream);
        Poco::Crypto::ECDSADigestEngine engine(key, "SHA256");
        std::ifstream script(path, std::ios::binary);
        if (!script)
            throw Poco::OpenFileException(path);
        char block[BlockSize];
        while (script.read(block, sizeof block) || script.gcount() > 0)
            engine.update(block, static_cast<std::size_t>(script.gcount()));
        if (script.bad())
            throw Poco::ReadFileException(path);
        // The signature is passed on as read, so the file has to hold the binary DER form, not a
        // text encoding of it.
        return engine.verify(signature);
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(_logger, "Failed to verify siganture for " << path << ". Reason: " << e.displayText());
    }
    return false;
}

// Removes script and signature together, so that after a failed check upgrade() has nothing to
// run. The results of unlink are ignored, because either file may not exist yet.
void UpgradeManager::_cleanFiles() const
{
    const std::string script = _getUpgradeScriptSavePath();
    ::unlink(script.c_str());
    ::unlink((script + SignatureSuffix).c_str());
    LOG4CPLUS_INFO(_logger, "Cleaned the upgrade engine script and its signature file");
}

bool UpgradeManager::doUpgradeEngineCheck() const
{
    const std::lock_guard lock(_checkMutex);
    return engineCheck();
}

// The signature is fetched on each check and serves as the test for a new version: if the script
// on disk still matches it, the larger download is skipped. Failures on the way remove both files.
// Expects _checkMutex to be held, as doUpgradeEngineCheck() does.
bool UpgradeManager::engineCheck() const
{
    const std::string url = _configuration.getString(Default, Configuration::upgrade_engine_url, false);
    const std::string script = _getUpgradeScriptSavePath();
    const std::string signatureFile = script + SignatureSuffix;
    LOG4CPLUS_INFO(_logger, "Performing the upgrade script update check...");
    if (!_downloadFile(url + SignatureSuffix, signatureFile)) {
        _cleanFiles();
        return false;
    }
    const auto signature = _readSignature(signatureFile);
    if (signature.empty()) {
        _cleanFiles();
        return false;
    }
    if (_verifyUpgradeScript(script, signature)) {
        LOG4CPLUS_INFO(_logger, "Signature verification succeeded for existsing upgrade script");
        return true;
    }
    LOG4CPLUS_INFO(_logger, "Signature verification failed. New upgrade script will be downloaded");
    // Overwrites the old script in place. The file is created with mode 0600, so the execute bit
    // has to be added afterwards.
    if (!_downloadFile(url, script)) {
        _cleanFiles();
        return false;
    }
    ::chmod(script.c_str(), 0700);
    // Checked against the same signature already in memory, so both verifications in one run judge
    // by the same value.
    if (!_verifyUpgradeScript(script, signature)) {
        LOG4CPLUS_ERROR(_logger, "Even after the script update, Signature verification failed");
        _cleanFiles();
        return false;
    }
    LOG4CPLUS_INFO(_logger, "Downloaded script's signature verification succeeded");
    return true;
}

bool UpgradeManager::doUpgrade() const
{
    const std::lock_guard lock(_upgradeMutex);
    return upgrade();
}

// Verifies the script again right before running it, since the last check may have been long ago
// and the file may have changed on disk since. Blocks until the script has ended. Expects
// _upgradeMutex to be held, as doUpgrade() does.
bool UpgradeManager::upgrade() const
{
    const std::string script = _getUpgradeScriptSavePath();
    struct stat st {};
    // lstat describes a symbolic link itself, not its target, so a link in place of the script
    // fails the regular-file test below.
    if (::lstat(script.c_str(), &st) != 0) {
        LOG4CPLUS_ERROR(_logger, "Can't run the upgrade script, because it doesn't exist");
        return false;
    }
    const auto signature = _readSignature(script + SignatureSuffix);
    if (signature.empty()) {
        LOG4CPLUS_ERROR(_logger, "Can't run the upgrade script, because failed to read signature file");
        return false;
    }
    // The tests run from left to right, so the script is read and hashed only if the folder and
    // the file type are acceptable. The message is the same for all three refusals.
    if (!downloadFolderIsSafe() || !S_ISREG(st.st_mode) || !_verifyUpgradeScript(script, signature)) {
        LOG4CPLUS_ERROR(_logger, "Can't run the upgrade script, because signature verification failed");
        return false;
    }
    LOG4CPLUS_DEBUG(_logger, "Running the upgrade script...");
    Process::Command command;
    // The script is executed directly by its path and gets the folder with its trailing slash as a
    // single argument.
    command.argv = {script, "--upgrade", "--download-folder=" + _getDownloadFolder()};
    command.environment = Process::currentEnvironment();
    const auto result = Process::run(command);
    if (!result.succeeded()) {
        // A script that ended with status 3 is logged as 3. If it could not be started or did not
        // exit by itself, there is no usable status and -1 is logged instead.
        const int status = result.startError.empty() && result.exited ? result.status : -1;
        if (!result.startError.empty())
            LOG4CPLUS_ERROR(_logger, "Failed to start the upgrade script: " << result.startError);
        LOG4CPLUS_ERROR(_logger, "Upgrade script finished with exit code " << status);
        return false;
    }
    LOG4CPLUS_INFO(_logger, "Upgrade script finished successfully");
    return true;
}

} // namespace Tivor::Upgrade
