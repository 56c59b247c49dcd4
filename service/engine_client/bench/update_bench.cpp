// A signature update as the service runs one, beside a plain download of the same files:
//   SignatureUpdate/size:N: one forced UpdateManager::updateNowImpl through the real
//     QivUpdater, from the call until the engine switched: the engine daemon of the build with
//     the kit on a provisioned data folder asks the catalog, fetches a signed set of N MiB over
//     HTTPS, checks its publisher signature and loads it. Each iteration publishes a set dated
//     one day later, so every run downloads, verifies and switches; a run whose date did not
//     move ends the row with an error.
//   SignatureUpdate@plain_download/size:N: the same catalog query, catalog and set from the
//     same peer, fetched with libcurl into files under the same authority.
// The peer is static_https.py; its authority is trusted through <data>/etc/ca/, as an
// administrator adds one. Runs as root: the engine daemon's run folder gets a private tmpfs.
// Poco first: an engine header defines BLOCK_SIZE, which the digest engines use as a name.
#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include "EngineTechnologies.h"
#include "testing/BenchDaemon.h"

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Command.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QivUpdater/QivUpdater.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "hx/test/FakeWebService.h"
#include "hx/test/TestSupport.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Timespan.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Profile = Tivor::Configuration::IConfigurationManager::CONFIG_PROFILE;

// Fixed, because each SignatureUpdate iteration also builds, signs and packs a new set outside the
// measured time.
constexpr int Iterations = 3;
// Padding patterns of the largest length a set entry takes; random bytes, so nothing matches.
constexpr std::size_t PaddingPattern = 32 * 1024;
const std::string CatalogQuery = "fenniupdate.phtml?idSolucion=3403&Version=1&fecha=00000000&hora=000000";

// Runs a tool to its end, for at most 300 s. The result is inverted from a success flag: nothing
// means it succeeded, a text is the tool's path with what it wrote to its error output. Callers
// therefore test it with "if (auto why = ...)" and enter the branch on failure.
std::optional<std::string> runTool(const std::vector<std::string>& argv, const std::string& data = "")
{
    Tivor::Process::Command command;
    command.argv = argv;
    command.environment = Tivor::Process::currentEnvironment();
    if (!data.empty())
        command.environment = Tivor::Process::withVariables(command.environment, {{"APP_DATAPATH", data}});
    command.out = Tivor::Process::Redirect::capture();
    command.err = Tivor::Process::Redirect::capture();
    const auto done = Tivor::Process::spawn(command).wait(Clock::now() + 300s);
    if (!done.succeeded())
        return argv[0] + ": " + done.err;
    return std::nullopt;
}

// A file that cannot be opened reads as an empty string; no error is reported.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file, then sets the mode explicitly so that it does not depend on the umask.
void writeBytes(const std::string& path, const std::string& bytes, mode_t mode)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

std::string md5Hex(const std::string& bytes)
{
    Poco::MD5Engine engine;
    engine.update(bytes);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes are taken as unsigned so that values from 0x80 up index the table correctly. Byte
    // 0x4a gives digits[4] and digits[10], written "4a".
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Tells whether something listens on the socket by connecting and closing at once; no protocol
// message is sent. The zeroed address and the size - 1 limit keep the path terminated.
bool accepts(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

// The engine daemon on the provisioned data folder, started as the supervisor starts it.
class EngineDaemon {
public:
    // Returns nothing once the daemon's socket accepts a connection, otherwise the reason. It
    // polls every 50 ms for up to 60 s.
    std::optional<std::string> start(const std::string& data)
    {
        Tivor::Process::Command command;
        command.argv = {HX_BINARY_DIR "/qivapi/daemon/QivapiDaemon", "--nodaemon", "-c", daemonIni(data)};
        command.environment
            = Tivor::Process::withVariables(Tivor::Process::currentEnvironment(), {{"APP_DATAPATH", data}});
        command.out = Tivor::Process::Redirect::null();
        command.err = Tivor::Process::Redirect::file(data + "/log/qivapi-daemon.err");
        try {
            // Kept in the member before the polling starts, so the destructor stops the daemon
            // even when start gives up.
            _child.emplace(Tivor::Process::spawn(command));
        } catch (const Tivor::Process::SpawnError& e) {
            return std::string(e.what());
        }
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            if (accepts(HX_QIVAPI_RUN_DIR "/qivapi.sock"))
                return std::nullopt;
            // A deadline of now makes this a check without waiting: a daemon that died early is
            // reported at once instead of after the full minute.
            if (_child->waitUntil(Clock::now()))
                return "the engine daemon ended during its start";
            std::this_thread::sleep_for(50ms);
        }
        return "the engine daemon's socket never accepted";
    }
    ~EngineDaemon()
    {
        if (!_child)
            return;
        _child->signal(SIGTERM);
        _child->wait(Clock::now() + 10s);
    }
    // Static and public because Setting hands the same file to EngineTechnologies, so that the
    // daemon and its client read one configuration.
    static std::string daemonIni(const std::string& data) { return data + "/qivapi/qivapi-daemon.ini"; }

private:
    std::optional<Tivor::Process::Child> _child;
};

// The data folder, the peer, the daemon and the service's update objects, made on first use;
// `error` says why when any of them could not be made.
class Setting {
public:
    // Built by the first row that runs and destroyed at normal exit, when the daemon, the peer and
    // the temporary folder are cleared away.
    static Setting& get()
    {
        static Setting setting;
        return setting;
    }

    // Empty while all is well. Both rows check it before doing anything else, and publishNext
    // leaves its reason here when it returns nothing.
    std::string error;

    // Publishes a set of `mebibytes` dated one day after the last one; its date as the
    // service stores it.
    std::optional<std::uint64_t> publishNext(int mebibytes)
    {
        const std::string set = patternList(mebibytes);
        // The counter is shared by both rows and all sizes and only grows, so each set is newer
        // than any the engine has loaded. The first call makes it 1: 2025-01-03 plus one day gives
        // the date "20250104" and the name "exeid_20250104_000000".
        ++_days;
        const Poco::DateTime day = Poco::DateTime(2025, 1, 3) + Poco::Timespan(_days, 0, 0, 0, 0);
        const std::string date = Poco::DateTimeFormatter::format(day, "%Y%m%d");
        const std::string name = "exeid_" + date + "_000000";
        const std::string signedSet = _work + "/" + name + ".sig";
        std::error_code ignored;
        // Clears the previous set, its catalog and the query answer, so the peer offers only the
        // newest set and old ones do not pile up on the disk.
        for (const auto& entry : std::filesystem::directory_iterator(_www + "/updates", ignored))
            std::filesystem::remove(entry.path(), ignored);
        std::filesystem::remove(signedSet, ignored);
        // The order matters, as each tool reads what the one before it wrote: the set goes into a
        // container, the container is signed with the key from trustAPublisher, and the signed
        // file is zipped into the served folder. The first failure ends the publication.
        for (const auto& argv : std::vector<std::vector<std::string>>{
                 {HX_ENGINEPACK, "sigcontainer", "--date", date, "--kinds", "1", "--item", "1:1:" + set,
                  _work + "/container"},
                 {HX_ENGINEPACK, "sign", "--key", _work + "/key.pem", _work + "/container", signedSet},
                 {"/usr/bin/zip", "-j", "-q", _www + "/updates/" + name + ".zip", signedSet}}) {
            if (auto why = runTool(argv)) {
                error = *why;
                return std::nullopt;
            }
        }
        const std::string base = _peer->url("/updates/");
        // The query's answer is a plain file holding the address of the catalog, which in turn
        // names the set. A client thus needs three requests to reach the signatures.
        writeBytes(_www + "/updates/fenniupdate.phtml", base + "catalog.zip", 0644);
        // The MD5 is taken over the signed set before zipping, so it matches the unpacked file and
        // not the downloaded archive. Date and file name come from the same day as the container's
        // date.
        writeBytes(_work + "/catalog.xml",
                   "<CATALOG><SOLUTIONS><SOLUTION><SOLUTIONID>3403</SOLUTIONID><SOLUTIONVERSION>1</SOLUTIONVERSION>"
                   "<BODY><FILES><TYPE>1</TYPE><LIST><FILE><FILEID>1</FILEID><SubType>1</SubType><FILENAME>" +
                       name + ".zip</FILENAME><URL>" + base + "</URL><DATE>" + date +
                       "</DATE><HOUR>000000</HOUR><MD5>" + md5Hex(readBytes(signedSet)) +
                       "</MD5><PATCHES></PATCHES></FILE></LIST></FILES></BODY></SOLUTION></SOLUTIONS></CATALOG>",
                   0644);
        if (auto why = runTool({"/usr/bin/zip", "-j", "-q", _www + "/updates/catalog.zip", _work + "/catalog.xml"})) {
            error = *why;
            return std::nullopt;
        }
        // In the order a client would follow them: query, catalog, set. PlainDownload fetches them
        // in this order.
        _published = {base + CatalogQuery, base + "catalog.zip", base + name + ".zip"};
        // Poco counts this in units of 100 ns since 15 October 1582. SignatureUpdate compares it
        // for equality with the date the service stored, so both must use this scale.
        return static_cast<std::uint64_t>(day.utcTime());
    }

    // The three addresses a plain client fetches for the set published last.
    const std::vector<std::string>& published() const { return _published; }
    std::string caPath() const { return _peer->caPath(); }
    std::string downloads() const { return _work + "/plain"; }

    Tivor::UpdateManager::UpdateManager& manager() { return Tivor::Testing::EngineTechnologies::updates(); }
    // Read from the configuration and not from the updater, so it shows what the service recorded
    // after the update.
    std::uint64_t signatureDate() const
    {
        return Tivor::Configuration::ConfigurationManager::instance().getUInt64(
            Profile::PROFILE_DEFAULT, "update.lastupdate.datetime", false);
    }

    // Tears down in reverse order of use. The manager lets go of the updater before it is
    // destroyed, the engine's client side goes before its daemon, and the folder is removed last
    // because the daemon's error log and the served files lie in it.
    ~Setting()
    {
        if (_updater)
            manager().setUpdater(nullptr);
        _updater.reset();
        _technologies.reset();
        _daemon.reset();
        _peer.reset();
        std::error_code ignored;
        if (!_folder.empty())
            std::filesystem::remove_all(_folder, ignored);
    }

private:
    // Each step needs the ones before it. A failure sets the error and returns early; what was
    // made so far stays in the members, and the destructor copes with those still empty.
    Setting()
    {
        try {
            // Comes before the daemon starts, since the daemon's socket is expected in this
            // folder.
            Tivor::QivapiWire::privateEngineRunFolder(HX_QIVAPI_RUN_DIR);
        } catch (const std::exception& e) {
            error = e.what();
            return;
        }
        // A writable array, because mkdtemp replaces the six X in place with the name it chose.
        char pattern[] = "/var/tmp/hx-update-bench.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            error = "no folder for the benchmark";
            return;
        }
        _folder = pattern;
        _data = _folder + "/data";
        _work = _folder + "/work";
        _www = _folder + "/www";
        for (const std::string& folder : {_work, _www + "/updates", _work + "/plain"})
            std::filesystem::create_directories(folder);
        // Provisioning comes first because the next two steps edit files in the data folder: the
        // secrets and qivapi.ini are read, changed and written back.
        if (auto why = runTool({"/bin/bash", HX_SOURCE_DIR "/install/provision.sh", _data, HX_BINARY_DIR})) {
            error = "provisioning failed: " + *why;
            return;
        }
        if (!trustAPublisher() || !startThePeer())
            return;
        ::setenv("APP_DATAPATH", (_data + "/").c_str(), 1);
        // Started only now, with the publisher's key, the peer's authority and the catalog address
        // already written to the data folder.
        _daemon.emplace();
        if (auto why = _daemon->start(_data)) {
            error = *why;
            return;
        }
        _technologies.emplace();
        if (!_technologies->start(EngineDaemon::daemonIni(_data))) {
            error = "the engine is not available";
            return;
        }
        // Made last, since it takes the pool and diagnostics of the started technologies. The
        // manager is given a plain pointer while this object keeps the ownership, which is why the
        // destructor takes the pointer back first.
        _updater = std::make_unique<Tivor::QivUpdater>(manager(), Tivor::Testing::EngineTechnologies::pool(),
                                                       Tivor::Configuration::ConfigurationManager::instance(),
                                                       Tivor::Testing::EngineTechnologies::diagnostics(),
                                                       _data + "/qivapi/update/");
        manager().setUpdater(_updater.get());
    }

    // Makes a fresh P-256 key pair for this run. The private half stays in the work folder, where
    // publishNext signs with it; the public half goes into the data folder's secrets as the update
    // key.
    bool trustAPublisher()
    {
        if (auto why = runTool({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out",
                                _work + "/key.pem"})) {
            error = *why;
            return false;
        }
        if (auto why = runTool({"/usr/bin/openssl", "ec", "-in", _work + "/key.pem", "-pubout", "-out",
                                _work + "/key.pub"})) {
            error = *why;
            return false;
        }
        const std::string secrets = _data + "/etc/hx_secrets.json";
        // The existing secrets are parsed and only this one entry is set, so the others are kept.
        auto json = Poco::JSON::Parser().parse(readBytes(secrets)).extract<Poco::JSON::Object::Ptr>();
        json->set("engine.update.sign.public.key", readBytes(_work + "/key.pub"));
        std::ostringstream text;
        Poco::JSON::Stringifier::stringify(json, text);
        writeBytes(secrets, text.str(), 0600);
        return true;
    }

    // Starts the HTTPS server over the www folder, then makes the engine use it: its authority
    // goes into etc/ca and its catalog address into qivapi.ini.
    bool startThePeer()
    {
        hx::test::FakeWebService::Options options;
        options.tls = true;
        // The root is the parent of updates, so the address /updates/x is served from the file
        // updates/x that publishNext writes.
        options.arguments = {"--root", _www + "/"};
        try {
            _peer = std::make_unique<hx::test::FakeWebService>("static_https.py", "[]", options);
        } catch (const std::exception& e) {
            error = std::string("the update source did not start: ") + e.what();
            return false;
        }
        const std::string ca = _data + "/etc/ca";
        std::filesystem::create_directories(ca);
        ::chmod(ca.c_str(), 0755);
        writeBytes(ca + "/peer.pem", readBytes(_peer->caPath()), 0644);
        const std::string ini = _data + "/qivapi.ini";
        // Appended at the end, so the entry belongs to whichever section comes last, and the file
        // has to end with a line break for it to start a line of its own.
        writeBytes(ini, readBytes(ini) + "\tcatalog_url=" + _peer->url("/updates/fenniupdate.phtml") + "\n", 0644);
        return true;
    }

    // The list of a set of about that size, built once per size: the kit's test string, then
    // random padding patterns.
    std::string patternList(int mebibytes)
    {
        const std::string set = _work + "/set-" + std::to_string(mebibytes);
        // A size already built is reused: later publications wrap the same signatures under a new
        // date, which spares the costly generation.
        if (_sets.count(mebibytes) != 0)
            return set;
        // The seed depends only on the size, so a given size has the same padding in every run and
        // the figures stay comparable.
        std::mt19937_64 random(0x5e7 + static_cast<unsigned>(mebibytes));
        std::ofstream list(_work + "/list", std::ios::trunc);
        list << "1 100 1 1 0 " << hexOf(hx::test::kitTestString()) << "\n";
        std::string bytes(PaddingPattern, '\0');
        // 1 MiB gives 1048576 / 32768 = 32 patterns and 16 MiB gives 512. The size counts pattern
        // bytes; the list itself is about twice as long, as each byte is written as two hex
        // digits.
        const std::size_t count = static_cast<std::size_t>(mebibytes) * 1024 * 1024 / PaddingPattern;
        for (std::size_t i = 0; i < count; ++i) {
            for (char& c : bytes)
                c = static_cast<char>(random());
            // The numbering starts at 3, clear of the test string's entry 1: the 32 patterns of a
            // 1 MiB set are numbered 3 to 34.
            list << i + 3 << " 100 1 1 0 " << hexOf(bytes) << "\n";
        }
        // Flushes the list before the tool reads it; the stream's destructor would run too late.
        list.close();
        if (auto why = runTool({HX_ENGINEPACK, "sigset", _work + "/list", set}))
            error = *why;
        _sets[mebibytes] = true;
        return set;
    }

    std::string _folder;
    std::string _data;
    std::string _work;
    std::string _www;
    std::unique_ptr<hx::test::FakeWebService> _peer;
    std::optional<EngineDaemon> _daemon;
    std::optional<Tivor::Testing::EngineTechnologies> _technologies;
    std::unique_ptr<Tivor::QivUpdater> _updater;
    // Only the presence of a size counts, the value is not read.
    std::map<int, bool> _sets;
    std::vector<std::string> _published;
    int _days = 0;
};

// Building and publishing the set stay outside the clock; only the update call is timed. The row's
// argument is the set's size in MiB.
void SignatureUpdate(benchmark::State& state)
{
    Setting& s = Setting::get();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const int mebibytes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto date = s.publishNext(mebibytes);
        if (!date) {
            state.SkipWithError(s.error.c_str());
            break;
        }
        const auto started = Clock::now();
        s.manager().updateNowImpl(true);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        // Checked right after the call returns, so the engine's switch must be complete by then. A
        // run that quietly kept the old set would otherwise pass as a very fast update.
        if (s.signatureDate() != *date) {
            state.SkipWithError("the engine did not switch to the new set");
            break;
        }
    }
}

std::size_t intoFile(char* data, std::size_t size, std::size_t count, void* file)
{
    // fwrite returns whole items, so the product is the number of bytes written. curl takes any
    // count other than the one it passed in as a write error, which makes a full disk fail the
    // transfer.
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// Fetches url into path; false unless the peer answered 200.
bool fetch(CURL* curl, const std::string& url, const std::string& path, const std::string& ca)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // The options are set again for every file, since the caller passes the same handle for all of
    // them.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, intoFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    std::fclose(file);
    // Both conditions are needed: curl reports success for an answer such as 404 too, as long as
    // the transfer itself completed.
    return result == CURLE_OK && status == 200;
}

void PlainDownload(benchmark::State& state)
{
    Setting& s = Setting::get();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    // The files stay the same between iterations: a plain client has no date to move.
    if (!s.publishNext(static_cast<int>(state.range(0)))) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const std::vector<std::string> urls = s.published();
    for (auto _ : state) {
        const auto started = Clock::now();
        // A new handle per iteration makes each one pay for connecting and the TLS handshake,
        // while its three fetches can share one connection.
        CURL* curl = curl_easy_init();
        bool fetched = curl != nullptr;
        // Stops at the first failure. The files are named 0, 1 and 2 and overwritten in each
        // iteration, so the disk use does not grow.
        for (std::size_t i = 0; i < urls.size() && fetched; ++i)
            fetched = fetch(curl, urls[i], s.downloads() + "/" + std::to_string(i), s.caPath());
        if (curl != nullptr)
            curl_easy_cleanup(curl);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        if (!fetched) {
            state.SkipWithError("the plain download failed");
            break;
        }
    }
}

// Both rows alike, so that each figure has its reference at the same sizes.
const bool registered = [] {
    using Row = void (*)(benchmark::State&);
    // Runs during static initialisation, so the rows are known before the benchmarks start. Manual
    // time makes the library use the SetIterationTime values, leaving out publishing. Arguments 1
    // and 16 give names beginning "SignatureUpdate/size:1" and "SignatureUpdate/size:16".
    for (const auto& [name, row] : {std::pair<const char*, Row>{"SignatureUpdate", SignatureUpdate},
                                    std::pair<const char*, Row>{"SignatureUpdate@plain_download", PlainDownload}})
        benchmark::RegisterBenchmark(name, row)
            ->ArgName("size")
            ->Arg(1)
            ->Arg(16)
            ->Iterations(Iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    // The value itself means nothing; it gives the constant an initialiser that has to run.
    return true;
}();

} // namespace
