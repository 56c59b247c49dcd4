// Disinfection: a backup into the quarantine, an engine scan that repairs, and when the
// repair fails the deletion of the file, never of another one put in its place.

#include "ActionsLog.h"
#include "Tivor/Decisions/Actions.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Sample/Tech.h"
#include "Tivor/TechEngine/TechEngine.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

using BLLibrary::DecisionContext;

namespace {

// The file as it was when the disinfection began. The service runs as root and the path is
// the user's: between the scan and the deletion a folder or the file may be swapped for a
// link to something else, so the deletion checks that the name still means this file.
class PinnedFile {
public:
    // The descriptor stays open until the end, so that the inode cannot be freed and its
    // number handed to whatever takes the name.
    explicit PinnedFile(const std::string& path)
        : _path(path), _fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC))
    {
        _pinned = _fd >= 0 && ::fstat(_fd, &_status) == 0;
    }

    ~PinnedFile()
    {
        if (_fd >= 0)
            ::close(_fd);
    }

    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    // Deletes the name when it still names the pinned file.
    bool remove() const
    {
        if (!_pinned)
            return false;
        const size_t slash = _path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : _path.substr(0, slash));
        const std::string name = slash == std::string::npos ? _path : _path.substr(slash + 1);
        const int dir = ::open(folder.c_str(), O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0)
            return false;
        struct stat now {};
        const bool same = ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                          now.st_dev == _status.st_dev && now.st_ino == _status.st_ino &&
                          (now.st_mode & S_IFMT) == (_status.st_mode & S_IFMT);
        const bool removed = same && ::unlinkat(dir, name.c_str(), 0) == 0;
        ::close(dir);
        return removed;
    }

private:
    std::string _path;
    int _fd;
    struct stat _status {};
    bool _pinned = false;
};

int performedAction(const Sample& sample)
{
    try {
        return std::stoi(sample.get(Sample::PERFORMED_ACTION));
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(admLogger(), "Caught exception during stoi, what:" << error.what());
        return 0;
    }
}

} // namespace

bool Actions::backup(DecisionContext* context)
{
    Sample& sample = *context->sample;
    if (sample.get(Sample::TYPE) == Sample::TypeUrl) {
        LOG4CPLUS_ERROR(admLogger(), "URL items must not be quarantined.");
        return false;
    }
    // A failed backup says nothing about the file, which is still there.
    if (!_quarantine.add(&sample, false, true))
        return false;
    sample.set(Sample::PERFORMED_ACTION, "3");
    return true;
}

bool Actions::disinfect(DecisionContext* context)
{
    Sample& sample = *context->sample;
    if (sample.get(Sample::TYPE) == Sample::TypeUrl) {
        LOG4CPLUS_ERROR(admLogger(), "URL items must not be quarantined.");
        return false;
    }
    if (!sample.contains(Sample::FILENAME)) {
        LOG4CPLUS_ERROR(admLogger(), "Cannot disinfect a sample without file name");
        return false;
    }
    Sample copy(sample);
    const std::string path = sample.get(Sample::FILENAME);
    const PinnedFile pinned(path);
    const bool backedUp = backup(context);

    QIVTechConfig config = sample._qivConfig != nullptr ? *sample._qivConfig : QIVTechConfig();
    config.disinfect = true;
    config.useRuvela = true;
    config.useCache = false;
    bool analysed = false;
    if (const std::unique_ptr<Tech> tech(_technologies != nullptr ? _technologies->createQIVTech(&copy, &config)
                                                                   : nullptr);
        tech != nullptr) {
        analysed = tech->analyze();
        tech->updateStatCounter();
    } else {
        LOG4CPLUS_ERROR(admLogger(), "Failed to allocate memory for QIVTech");
    }
    const int performed = performedAction(copy);
    if (analysed && performed != 0) {
        sample.set(Sample::PERFORMED_ACTION, std::to_string(performed));
        LOG4CPLUS_TRACE(admLogger(), "Disinfect: performed_action(" << performed << ")");
        return true;
    }
    if (!backedUp) {
        // The file is the only copy: it stays, and the tree's deny keeps it blocked.
        LOG4CPLUS_ERROR(admLogger(), "Disinfection failed and no backup was made, file kept: " << logSafe(path));
        return true;
    }
    LOG4CPLUS_ERROR(admLogger(), "Disinfection failed. Filename(" << logSafe(path) << ") reason(" << (analysed ? 1 : 0)
                                                                  << ") original_action("
                                                                  << sample.get(Sample::PERFORMED_ACTION)
                                                                  << ") performed_action(" << performed
                                                                  << "), deleting file...");
    if (!pinned.remove()) {
        LOG4CPLUS_ERROR(admLogger(), "File changed during disinfection, not deleted: " << logSafe(path));
        return true;
    }
    sample.set(Sample::PERFORMED_ACTION, "2");
    return true;
}

} // namespace Tivor
