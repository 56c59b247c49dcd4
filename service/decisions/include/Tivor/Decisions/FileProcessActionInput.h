#pragma once

#include "Tivor/Intercept/InputHold.h"
#include "Tivor/Intercept/InterceptedActionInput.h"
#include "Tivor/Decisions/KernelEventClient.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tivor {
struct ModuleStatus;
class Sample;
class AbstractChildsWatcher;
class AutoDiagnostics;
} // namespace Tivor

namespace Tivor::Intercept {

class WaitingRoom;

// File and process interception from the kernel side: the kernel daemon's events become
// samples for the action controller, their verdicts go back as answers, and the kernel
// daemon's settings follow the configuration (logger "fp_intr", module "FPModule").
class FileProcessActionInput : public InterceptedActionInput, public InputHold {
public:
    static constexpr const char* ModuleName = "FPModule";
    class Worker;

    // Configuration key to its packed option words (kernel profile << 16 | option).
    static const std::map<std::string, std::vector<uint32_t>> configItems;
    // The option (profile 0) by which the kernel side drops every verdict it holds, the files
    // it keeps out of the road included.
    static constexpr uint32_t ForgetVerdictsOption = 16384;
    // The option (kernel profiles 1 and 2) that bounds how long, from its request, the kernel side
    // holds an open whose file the service says is still in the engine (ms).
    static constexpr uint32_t LongestAnalysisOption = 32768;
    // The slowest the engine is taken to read a file on access, in KiB a second: the longest
    // analysis is the time-out and the largest file analysed on access read at this rate. The
    // engine reads files of random bytes at 75 to 85 MiB a second on a loaded machine.
    static constexpr uint64_t SlowestAnalysisKbPerSecond = 32 * 1024;

    // runFolder: where the kernel channel's sockets are (<data>/run when empty); watcher:
    // the child-process watcher told about the service's own process; diagnostics: where the
    // module's status goes. Both outlive the input.
    FileProcessActionInput(const std::string& runFolder, Configuration::ConfigurationManager& configuration,
                           AbstractChildsWatcher& watcher, AutoDiagnostics& diagnostics);
    ~FileProcessActionInput() override;

    int init() override;
    int start() override;
    void stop() override;
    void onConfigChanged(const std::string& key) override;
    // verdict 1 denies, anything else allows.
    void postResponse(int eventId, int verdict, unsigned value) override;
    void postResponse(int eventId, fsps_kevent_action action, unsigned value);
    // A held open's or execution's file in the engine: the kernel side is told the answer is coming.
    void analysing(const Sample& sample, bool inEngine) override;
    void setTrustedPids(const PIDVec& pids) override;
    // Holds interception back (option 1 goes out as 0) until resume; they do not nest.
    void pause() override;
    void resume() override;
    // Held by pause, not yet resumed.
    bool isPaused() const { return _held.load(); }

    // The kernel side drops every verdict it holds and every file it keeps out; why names
    // the cause in the log.
    void forgetVerdicts(const std::string& why);
    // One configuration record of the table, queued for the kernel daemon.
    void putConfigItem(const std::string& key, uint32_t word, uint32_t profile);
    // From the worker thread: a sample made of one event, and the channel's status reports.
    void postAction(Sample* sample);
    void postStatusEvent(int status);

    bool getStatus(ModuleStatus& status);
    // For tests: the worker, to look at its exit watcher.
    Worker& worker() { return *_worker; }

private:
    // Answers allow at once: nothing analyses the sample, and a held one is reported.
    void letThrough(Sample* sample);
    // Lets go of a sample quietly: a later sample of the same file stands for it.
    void answerSuperseded(Sample* sample);
    WaitingRoom& roomFor(const Sample& sample);
    void stopWaiting();
    void sendAllConfig();
    // The longest the kernel side holds an open or execution whose file is in the engine.
    void putLongestAnalysis();
    void registerOwnProcess();
    bool reporting() const { return _started.load() && !_held.load(); }

    std::atomic<bool> _started{false};
    std::atomic<bool> _held{false};
    std::atomic<bool> _closing{false};
    AbstractChildsWatcher* _watcher;
    AutoDiagnostics& _diagnostics;
    std::unique_ptr<Worker> _worker;
    // Held opens and executions that wait for room in their full analysis queue, in that order.
    std::array<std::unique_ptr<WaitingRoom>, 2> _waiting;
    // Checks after a write that found their queue full: kept, one per file, until there is room.
    std::unique_ptr<WaitingRoom> _afterWrite;
};

} // namespace Tivor::Intercept
