/*
 * Plays the quarantine and the engine upload for tests: calls are logged as text, and the results
 * come from public fields. Each class guards its log with a mutex, while the result and capture
 * fields are plain members without a lock. For the upload, acquire hands out the one object whose
 * handle the later calls are checked against, and a mismatch shows up in the log as "unknown".
 */
#include "RecordingNeighbours.h"

#include "Tivor/Sample/Sample.h"

#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace Tivor::Testing {

namespace {

std::string flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace

void RecordingQuarantine::record(const std::string& call)
{
    std::lock_guard lock(_mutex);
    _calls.push_back(call);
}

std::vector<std::string> RecordingQuarantine::calls() const
{
    std::lock_guard lock(_mutex);
    return _calls;
}

bool RecordingQuarantine::isExcluded(const std::string& path, int)
{
    std::lock_guard lock(_mutex);
    return _excluded.count(path) != 0;
}

bool RecordingQuarantine::add(Sample* sample, bool exclude, bool backup)
{
    const std::string path = sample->get(Sample::FILENAME);
    // The flags follow the path in parameter order, as in "add /a false true" for a backup.
    record("add " + path + " " + flag(exclude) + " " + flag(backup));
    // Exclusion wins over backup and succeeds whatever addResult and backupResult say; from then
    // on isExcluded answers true for the path.
    if (exclude) {
        std::lock_guard lock(_mutex);
        _excluded.insert(path);
        return true;
    }
    return backup ? backupResult : addResult;
}

bool RecordingQuarantine::restoreSample(Sample* sample)
{
    record("restore " + sample->get(Sample::FILENAME));
    return restoreResult;
}

bool RecordingQuarantine::getInfo(const std::string& originalPath, Intercept::QuarantineItemInfo& item)
{
    record("getInfo " + originalPath);
    if (knowsItem)
        item.originalPath = originalPath;
    return knowsItem;
}

size_t RecordingQuarantine::getItemAsBuffer(const std::string& originalPath, char*& buffer)
{
    record("getItemAsBuffer " + originalPath);
    // The caller receives an array made with new[]; the length is the return value, as no
    // terminator is written.
    buffer = new char[itemContent.size() + 1];
    itemContent.copy(buffer, itemContent.size());
    return itemContent.size();
}

void RecordingEngineUpload::record(const std::string& call)
{
    std::lock_guard lock(_mutex);
    _calls.push_back(call);
}

std::vector<std::string> RecordingEngineUpload::calls() const
{
    std::lock_guard lock(_mutex);
    return _calls;
}

QIVAPI::QivapiObject* RecordingEngineUpload::acquire()
{
    record("acquire");
    // The handle is set even when nothing is lent; it is a marker to compare, never dereferenced
    // here.
    _object.clid = reinterpret_cast<QIVAPI_CLID>(0x5151);
    return lends ? &_object : nullptr;
}

void RecordingEngineUpload::release(QIVAPI::QivapiObject* object)
{
    record(object == &_object ? "release" : "release unknown");
}

uint32_t RecordingEngineUpload::openItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item)
{
    record(clid == _object.clid ? "open" : "open unknown");
    infoBytes.assign(reinterpret_cast<const char*>(info), sizeof(*info));
    const std::string path = info->ItemData.InfoFile.Path;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // Read during the call, so a test can still check the content after the sender has removed the
    // file.
    content << in.rdbuf();
    sentContent = content.str();
    struct stat status {};
    // Keeps only the permission bits, so 0100600 becomes 0600; if stat fails, the former sentMode
    // stays.
    if (::stat(path.c_str(), &status) == 0)
        sentMode = status.st_mode & 07777;
    // On a scripted failure the caller's item is left untouched.
    if (openResult == 0)
        *item = reinterpret_cast<QIVAPI_ITEM>(0x1717);
    return openResult;
}

uint32_t RecordingEngineUpload::sendFile(QIVAPI_CLID, QIVAPI_ITEM item, QIVAPI_DETECTION_INFO* detection)
{
    record(item == reinterpret_cast<QIVAPI_ITEM>(0x1717) ? "send" : "send unknown");
    detectionBytes.assign(reinterpret_cast<const char*>(detection), sizeof(*detection));
    return sendResult;
}

uint32_t RecordingEngineUpload::closeItem(QIVAPI_CLID, QIVAPI_ITEM* item)
{
    record("close");
    *item = nullptr;
    return 0;
}

} // namespace Tivor::Testing
