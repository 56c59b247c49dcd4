// Sending a detected file to the maker's analysis through a borrowed engine instance.

#include "ActionsLog.h"
#include "Tivor/Decisions/Actions.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Decisions/EngineUpload.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/Sample/Sample.h"

#include <Poco/NumberParser.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

using BLLibrary::DecisionContext;

namespace {

constexpr uint32_t DetectionOrigin = 30;

// A private copy of a quarantined item, in a folder only root can enter: the content is
// the decrypted threat. The file goes when the upload is over, whatever happened.
class TemporaryCopy {
public:
    // Runs on every way out of send_to_analyze. When no file was made _fd is still negative and
    // nothing is removed.
    ~TemporaryCopy()
    {
        if (_fd >= 0) {
            ::unlink(_path.c_str());
            ::close(_fd);
        }
    }

    // False when the folder is not a root-owned 0700 directory of its own (a symlink, or
    // something others could reach) or no file can be made in it.
    bool create(const std::string& folder)
    {
        struct stat status {};
        // lstat shows a symlink as itself, so a link fails S_ISDIR even when its target is a good
        // folder. The mask takes in the setuid, setgid and sticky bits, so 01700 is refused just
        // as 0755 is.
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != 0 ||
            (status.st_mode & 07777) != 0700)
            return false;
        std::string name = folder + "/send_XXXXXX";
        // mkostemp writes the chosen name over the X's in the string's own buffer and creates a
        // new file with mode 0600, so _path is taken from name only after it succeeded.
        _fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (_fd < 0)
            return false;
        _path = name;
        return true;
    }

    // Through the descriptor mkstemp gave: the name is never opened again here.
    bool write(const char* data, size_t size)
    {
        // A write may take fewer bytes than asked, so the rest is sent from where it stopped. A
        // size of 0 skips the loop and leaves the file empty.
        while (size > 0) {
            const ssize_t written = ::write(_fd, data, size);
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<size_t>(written);
        }
        return ::fsync(_fd) == 0;
    }

    const std::string& path() const { return _path; }

private:
    int _fd = -1;
    std::string _path;
};

// Adds no terminator: the target must have been zeroed before, and a text shorter than capacity
// then ends at those zeros.
void copyText(char* target, size_t capacity, const std::string& text)
{
    std::memcpy(target, text.data(), std::min(capacity, text.size()));
}

} // namespace

// Returns false for whatever stops it before an engine instance is borrowed, and true afterwards,
// even when opening or sending failed, which is only logged.
bool Actions::send_to_analyze(DecisionContext* context)
{
    Sample& sample = *context->sample;
    constexpr auto P0 = Configuration::IConfigurationManager::PROFILE_DEFAULT;
    const uint64_t limitKb = _configuration.getUInt64(P0, Configuration::engine_sample_send_maxsize_kb, false);
    const std::string version = _configuration.getString(P0, Configuration::product_version, false);
    std::string path = sample.get(Sample::FILENAME);

    unsigned technology = 0;
    // A missing or non-numeric id ends the action before any file is touched.
    if (!Poco::NumberParser::tryParseUnsigned(sample.get(Sample::MALWARE_TECHNOLOGY_ID), technology)) {
        LOG4CPLUS_ERROR(admLogger(), "Cannot send sample for analysis without technology id");
        return false;
    }

    uint64_t size = 0;
    // Declared out here and not in the branch that fills it, because its destructor deletes the
    // file and the engine still has to open that file by name further down.
    TemporaryCopy copy;
    Intercept::QuarantineItemInfo item;
    // "3" is what quarantine and the backup in disinfect write. If the quarantine does not know
    // the path after all, the file at the path itself is sent.
    if (sample.get(Sample::PERFORMED_ACTION) == "3" && _quarantine.getInfo(path, item)) {
        if (!copy.create(_tmpFolder)) {
            LOG4CPLUS_ERROR(admLogger(),
                            "Failed to create tmp file for quarantined item, skipping send_to_analyze action");
            return false;
        }
        char* raw = nullptr;
        size = _quarantine.getItemAsBuffer(path, raw);
        // Takes ownership of the array that getItemAsBuffer handed out, so it is freed on each way
        // out; for a null buffer zero bytes are written.
        const std::unique_ptr<char[]> buffer(raw);
        if (!copy.write(buffer.get(), buffer != nullptr ? size : 0)) {
            LOG4CPLUS_ERROR(admLogger(),
                            "Failed to write to tmp file for quarantined item, skipping send_to_analyze action");
            return false;
        }
        LOG4CPLUS_TRACE(admLogger(), "Sending quarantined file for analysis, origin_name:("
                                         << logSafe(path) << ") tmp_name:(" << copy.path() << ") size:(" << size
                                         << ")");
        // From here on path names the copy, and that name goes into the engine's record.
        path = copy.path();
    } else {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            LOG4CPLUS_ERROR(admLogger(), "Failed to get file size");
            return false;
        }
        size = static_cast<uint64_t>(status.st_size);
        LOG4CPLUS_TRACE(admLogger(), "Sending file for analysis, size:" << size);
    }
    // The division drops the remainder, so up to 1023 bytes over the limit still pass. With a
    // limit of 2 KB, 3071 bytes give 2 and are sent, while 3072 give 3 and are refused.
    if (size / 1024 > limitKb) {
        LOG4CPLUS_ERROR(admLogger(), "File size exceeds limit of " << limitKb);
        return false;
    }

    LOG4CPLUS_TRACE(admLogger(), "ENTER: QIVPool::acquireQIV");
    // The instance is only lent: once it is there, the code below has no return before release.
    QIVAPI::QivapiObject* object = _upload.acquire();
    LOG4CPLUS_TRACE(admLogger(), "EXIT(" << (object != nullptr ? 1 : 0) << "): QIVPool::acquireQIV");
    if (object == nullptr) {
        LOG4CPLUS_ERROR(admLogger(), "Failed to get qivapi instance");
        return false;
    }

    QIVAPI_DETECTION_INFO detection;
    // Besides clearing unused fields, the zeros end the texts that copyText puts in, which the
    // trace line below prints as C strings.
    std::memset(&detection, 0, sizeof(detection));
    detection.origin = DetectionOrigin;
    detection.engine = technology;
    copyText(detection.engine_version, sizeof(detection.engine_version), version);
    copyText(detection.resident_type, sizeof(detection.resident_type),
             sample.get(Sample::ONDEMAND) == "true" ? "SCANNER" : "DISK_RESIDENT");
    LOG4CPLUS_TRACE(admLogger(), "QIVAPI_DETECTION_INFO .origin:(" << detection.origin << ") .engine:("
                                                                  << detection.engine << ") .resident_type:("
                                                                  << detection.resident_type << ") .engine_version:("
                                                                  << logSafe(version) << ")");
    INFO_ITEM info;
    std::memset(&info, 0, sizeof(info));
    info.Type = QIVAPI_ITEM_FILE;
    info.ItemData.InfoFile.cbSize = sizeof(INFO_FILE);
    copyText(info.ItemData.InfoFile.Path, sizeof(info.ItemData.InfoFile.Path), path);
    copyText(info.ItemData.InfoFile.Mode, sizeof(info.ItemData.InfoFile.Mode), "rb");

    QIVAPI_ITEM handle = nullptr;
    LOG4CPLUS_TRACE(admLogger(), "ENTER: Qivapi_OpenItem(" << object->clid << "," << static_cast<void*>(&info) << ","
                                                          << static_cast<void*>(&handle) << ")");
    // 0 means the item was opened; only then is handle used for sending and closing.
    const uint32_t opened = _upload.openItem(object->clid, &info, &handle);
    LOG4CPLUS_TRACE(admLogger(), "EXIT(" << opened << ") Qivapi_OpenItem");
    if (opened == 0) {
        LOG4CPLUS_TRACE(admLogger(), "ENTER: Qivapi_SendFile(" << object->clid << "," << handle << ","
                                                              << static_cast<void*>(&detection) << ")");
        const uint32_t sent = _upload.sendFile(object->clid, handle, &detection);
        LOG4CPLUS_TRACE(admLogger(), "EXIT(" << sent << ") Qivapi_SendFile");
        if (sent == QIVAPI_EXCEPTION_OCCURRED)
            LOG4CPLUS_ERROR(admLogger(), "Qivapi_SendFile: exception occurred");
        else if (sent != 0)
            LOG4CPLUS_ERROR(admLogger(), "Qivapi_SendFile: generic error:(" << sent << ")");
        // Reached after a failed send as well, so an opened item is closed before the instance
        // goes back.
        _upload.closeItem(object->clid, &handle);
    } else {
        LOG4CPLUS_ERROR(admLogger(), "Qivapi_OpenItem returns bad exit code:(" << opened << ")");
    }
    _upload.release(object);
    return true;
}

} // namespace Tivor
