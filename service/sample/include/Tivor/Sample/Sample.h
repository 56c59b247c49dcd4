#pragma once

#include "Tivor/Sample/QIVTechConfig.h"

#include <Poco/Timestamp.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

namespace Intercept {
class InterceptedActionInput;
}

// One object under judgement: a file, a process, a web request, a quarantine item. Producers
// fill it, technologies write their findings into `properties`, and event notifications copy
// it for the clients.
class Sample {
public:
    enum SampleKey : int32_t {
        TYPE = 0x5E000000,
        PROTOCOL = 0x5E000001,
        PID = 0x5E000002,
        UID = 0x5E000003,
        URL = 0x5E000004,
        FILENAME = 0x5E000005,
        CATEGORIES = 0x5E000006,
        RECOMMENDED_ACTION = 0x5E000007,
        POPUP = 0x5E000008,
        ASK_USER_SUSPICIOUS = 0x5E000009,
        ASK_USER_SUSPICIOUS_RESPONSE = 0x5E00000A,
        INFECTED = 0x5E00000B,
        ONDEMAND = 0x5E00000C,
        SCAN_ID = 0x5E00000D,
        CLASSIFICATION = 0x5E00000E,
        SUB_CLASSIFICATION = 0x5E00000F,
        MALWARE_ID = 0x5E000010,
        DETECTION_ID = 0x5E000011,
        MALWARE_TYPE = 0x5E000012,
        MALWARE_SUBTYPE = 0x5E000013,
        RESULT = 0x5E000014,
        IS_CRITICAL = 0x5E000015,
        MALWARE_IS_STORED = 0x5E000017,
        ASYNC = 0x5E000018,
        MALWARE_TECHNOLOGY_ID = 0x5E000019,
        EXTENSION_LISTED = 0x5E00001A,
        ANALYZED_WITH_RUVELA = 0x5E00001C,
        FILE_MD5 = 0x5E00001D,
        PPID = 0x5E00001E,
        FILE_ID = 0x5E00001F,
        PERFORMED_ACTION = 0x5E000108,
        // Event keys that samples carry into their notifications unchanged.
        FILEPATH = 0x1E000003,
        SCAN_ORIGIN = 0x1E000007,
        SCAN_NAME = 0x1E000008,
        QUAR_ID = 0x1E00000C,
        QUAR_DISCARD_INFO = 0x1E00000D,
        QUAR_ELEMENT_SIZE = 0x1E00000E,
        QUAR_ELEMENT_TYPE = 0x1E00000F,
        QUAR_REASON = 0x1E000010,
        KEY_FILENAME_OLD = 0x1E000011,
        KEY_PROCESS_NAME = 0x1E000012,
        // Why the sample was excluded from processing: 3 quarantine exclusion, 12 technology filter.
        KEY_FILTER_REASON = 0x1E000017,
        KEY_EVENT_TEXT = 0x1E000018,
    };

    using Properties = std::unordered_map<SampleKey, std::string>;

    // The file an analysis read, as it stood before and after. Whatever acts on the file later
    // (the quarantine, as root) acts only on a file that still has this identity, so a name
    // swapped meanwhile cannot lead it to another file.
    struct FileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t changeSeconds = 0;
        int64_t changeNanoseconds = 0;
        // MD5 of the whole file when the file itself was detected; empty when the detection is
        // of a member inside it (the member's digest says nothing about the container).
        std::string md5;
        bool known = false;

        // The identity of a file with this status; unknown for anything but a regular file.
        static FileIdentity of(const struct stat& status, std::string md5)
        {
            FileIdentity identity;
            if (!S_ISREG(status.st_mode))
                return identity;
            identity.device = static_cast<uint64_t>(status.st_dev);
            identity.inode = static_cast<uint64_t>(status.st_ino);
            identity.size = static_cast<uint64_t>(status.st_size);
            identity.changeSeconds = static_cast<int64_t>(status.st_ctim.tv_sec);
            identity.changeNanoseconds = static_cast<int64_t>(status.st_ctim.tv_nsec);
            identity.md5 = std::move(md5);
            identity.known = true;
            return identity;
        }
    };

    // What get() returns for a key the sample does not have.
    static inline const std::string NonExisted = "<non existed>";

    // Kinds of sample (TYPE).
    static inline const std::string TypeUrl = "url";
    static inline const std::string TypeFile = "file";
    static inline const std::string TypeProcess = "process";
    static inline const std::string TypeArchive = "archive";
    static inline const std::string TypeQuarantine = "quarantine";
    static inline const std::string TypeScan = "scan";
    static inline const std::string TypeVdFile = "vd_file";
    // PROTOCOL of web requests.
    static inline const std::string ProtocolHttp = "http";
    static inline const std::string ProtocolHttps = "https";
    // RECOMMENDED_ACTION of the URL analysis.
    static inline const std::string ActionAllow = "allow";
    static inline const std::string ActionDeny = "deny";
    // FILENAME prefix of quarantine items.
    static inline const std::string QuarantinePrefix = "quarantine://";

    explicit Sample(int eventId_ = 0, Intercept::InterceptedActionInput* source_ = nullptr)
        : eventId(eventId_), source(source_), _qivConfig(new (std::nothrow) QIVTechConfig())
    {
    }

    // A copy with a configuration of its own (null when it cannot be allocated).
    Sample(const Sample& other)
        : properties(other.properties), pid(other.pid), uid(other.uid), pgid(other.pgid), profile(other.profile),
          timeout(other.timeout), probe(other.probe), eventId(other.eventId), source(other.source),
          receivedAt(other.receivedAt), respondedAt(other.respondedAt),
          _qivConfig(other._qivConfig != nullptr ? new (std::nothrow) QIVTechConfig(*other._qivConfig)
                                                 : new (std::nothrow) QIVTechConfig()),
          categories(other.categories), blockingCategory(other.blockingCategory), analysed(other.analysed),
          detectedMember(other.detectedMember),
          opened(other.opened >= 0 ? ::fcntl(other.opened, F_DUPFD_CLOEXEC, 0) : -1), unsettled(other.unsettled)
    {
    }

    Sample& operator=(const Sample&) = delete;
    ~Sample()
    {
        delete _qivConfig;
        if (opened >= 0)
            ::close(opened);
    }

    Properties properties;
    int32_t pid = -1;
    int32_t uid = -1;
    // The process group of the process that caused the event; -1 when unknown.
    int32_t pgid = -1;
    int32_t profile = 0;
    // Milliseconds the kernel side waits for the answer.
    int32_t timeout = -1;
    int32_t probe = 0;
    int32_t eventId = 0;
    // Takes the verdict; not owned, null when nobody waits for one.
    Intercept::InterceptedActionInput* source = nullptr;
    Poco::Timestamp receivedAt;
    Poco::Timestamp respondedAt{0};
    QIVTechConfig* _qivConfig = nullptr;
    std::vector<uint16_t> categories;
    uint16_t blockingCategory = 0;
    FileIdentity analysed;
    // When the detection lies inside the file (an archive or mail member), the member as a
    // path under the file ("archive.zip/dir/member"): events name it, while FILENAME stays the
    // file that is acted on.
    std::string detectedMember;
    // A read-only descriptor of the file the kernel side held open for this sample, owned by
    // the sample; -1 when none came. It tells which file a verdict is for, whatever the path
    // names by the time it is analysed.
    int opened = -1;
    // The opened file was still being written to when it was last read: its verdict answers
    // this open only, and an allow is never kept by the kernel side.
    bool unsettled = false;

    const std::string& get(SampleKey key) const
    {
        const auto found = properties.find(key);
        return found == properties.end() ? NonExisted : found->second;
    }

    bool contains(SampleKey key) const { return properties.count(key) != 0; }

    void set(SampleKey key, const std::string& value) { properties[key] = value; }
    void set(SampleKey key, const char* value) { properties[key] = value; }
    void set(SampleKey key, int value) { properties[key] = std::to_string(value); }
    void set(SampleKey key, bool value) { properties[key] = value ? "true" : "false"; }

    // Verdicts posted to the source. value: for kernel events, how long (ms) the kernel
    // may keep the verdict for the unchanged file.
    void allow(unsigned value);
    void deny(unsigned value);
    void redirect(const std::string& uri);
    // Logs that no verdict is sent.
    void ignore(const std::string& reason);
    // Answers whether a path is excluded from processing (the quarantine's exclusion list).
    using ExclusionCheck = std::function<bool(const std::string& path)>;
    // Whether the sample is excluded from processing (KEY_FILTER_REASON says why): by the
    // exclusion check, then by the technology filter.
    bool filtered(const ExclusionCheck& isExcluded);
    // Each sample copies the settings of its engine type: a copy costs the four predicates,
    // so the sample's own configuration handed back is not copied again.
    void setQIVConfig(const QIVTechConfig& config);
    void setQIVConfig(QIVTechConfig&& config);
    // The one-line description of the log lines.
    void describe(std::ostream& out) const;

    bool isResponded() const { return respondedAt != 0; }
    Poco::Timestamp receivedTime() const { return receivedAt; }
    Poco::Timestamp responseTime() const { return respondedAt; }
    void markResponded() { respondedAt.update(); }
};

} // namespace Tivor
