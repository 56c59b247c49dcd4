/*
 * Serves the three signature-update routes by translating between protobuf messages and the update
 * manager's own structures. Each handler takes the manager from context().updates and tests it for
 * null before the call. Without a manager, updateNow ends without an error, the file list comes
 * back empty and a push of files fails. A result is held by a unique_ptr until it is complete and
 * then released to the caller.
 */
#include "UpdateRequest.h"

#include <Tivor/UpdateManager/UpdateManager.h>

#include <Poco/Timestamp.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>
#include <new>

namespace Tivor::ServiceAPI {

namespace {

log4cplus::Logger apiLogger()
{
    return log4cplus::Logger::getInstance("HX_API");
}

// The last component of a client's path; "" for a path ending in "/".
std::string lastComponent(const std::string& path)
{
    // "/a/b.sig" gives "b.sig"; a bare "b.sig" has no slash and comes back whole.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void UpdateNow::doProcessing(const MsgArgsUpdateNow& args, std::string&)
{
    LOG4CPLUS_TRACE(apiLogger(), "Received update now command");
    // Leaves the error empty, so the client sees the command as accepted.
    if (context().updates == nullptr)
        return;
    // The pending result is dropped: the client follows the update through notifications.
    context().updates->updateNow(args.force());
}

MsgArgsSignatureFilesInfo* GetCurrentFilesInfo::doProcessing(std::string& error)
{
    LOG4CPLUS_TRACE(apiLogger(), "Received get current files info command");
    // With nothrow a failed allocation shows up as null, which the check below turns into an error
    // text.
    std::unique_ptr<MsgArgsSignatureFilesInfo> result(new (std::nothrow) MsgArgsSignatureFilesInfo());
    if (result == nullptr) {
        error = "Failed to allocate memory for request result";
        return nullptr;
    }
    // An empty message with no error, not a failure.
    if (context().updates == nullptr)
        return result.release();
    try {
        for (const auto& file : context().updates->getCurrentFilesInfo()) {
            auto* entry = result->add_infos();
            entry->set_filename(file.file_name);
            entry->set_fileid(file.file_id);
            // Poco's UTC time counts 100-nanosecond steps from 15 October 1582; UpdateSigFiles
            // reads the same unit back with fromUtcTime.
            entry->set_filedate(file.file_date.utcTime());
            entry->set_filehash(file.file_hash);
            entry->set_isfull(file.is_full);
            entry->set_updated(file.updated);
        }
    } catch (const std::exception&) {
        // The half-filled message is still owned by result and is freed on return, so a client
        // gets the whole list or none of it.
        error = "Failed to copy signature info to the request result";
        return nullptr;
    }
    return result.release();
}

void UpdateSigFiles::doProcessing(const MsgArgsSignatureFilesInfo& args, std::string& error)
{
    LOG4CPLUS_TRACE(apiLogger(), "Received update signature files command");
    std::vector<UpdateManager::SignatureItem> items;
    items.reserve(static_cast<size_t>(args.infos_size()));
    for (const auto& entry : args.infos()) {
        UpdateManager::SignatureItem item;
        // An entry that carries a filename instead of a path gets an empty path, and so an empty
        // name as well; its filename is not read.
        item.file_path = entry.has_filepath() ? entry.filepath() : std::string();
        item.file_name = lastComponent(item.file_path);
        item.file_id = entry.fileid();
        // Held to the microsecond, as the date type keeps it.
        item.file_date = Poco::DateTime(Poco::Timestamp::fromUtcTime(entry.filedate()));
        item.file_hash = entry.filehash();
        item.is_full = entry.isfull();
        items.push_back(std::move(item));
    }
    // The null test must come first, as && then skips the call. Both a missing manager and a
    // refused update end in the same error text.
    const bool updated = context().updates != nullptr && context().updates->updateSFs(items);
    if (!updated)
        error = "Failed update of signature files";
    LOG4CPLUS_DEBUG(apiLogger(), "Update command finished with result: " << (updated ? "1" : "0"));
}

} // namespace Tivor::ServiceAPI
