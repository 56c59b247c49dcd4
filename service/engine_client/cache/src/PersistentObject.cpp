/*
 * Carries cache entries between memory and an encrypted file, with one protobuf message as the
 * form in between. AddItem and AddVolumeInfo fill the message; Save stamps it with the configured
 * sequence number, serializes it, encrypts it and writes the file, and Load takes the same path
 * backwards. The message is allocated without throwing and may therefore be null, so the methods
 * that use it test for that first.
 */
#include "Tivor/QIVCache/PersistentObject.h"

#include "QIVCacheLog.h"

#include "Tivor/Base/AtomicFile.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/QIVCache/ConfigCipher.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Platform/MountInfo.h"
#include "hx/Proto/ProtoChecked.h"
#include "qiv_cache/qiv_cache.pb.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Tivor {

namespace {

constexpr auto P0 = Configuration::IConfigurationManager::PROFILE_DEFAULT;

// Appends the file's content to bytes in pieces of up to 8192 bytes. After a read error it returns
// false, and bytes may then hold part of the file; an empty file gives true and adds nothing.
bool readWhole(const std::string& path, std::string& bytes)
{
    // The folder is root's, but the file itself is never followed through a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    char piece[8192];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof(piece));
        if (got == 0)
            break;
        if (got < 0) {
            // A signal that arrives before any data is no failure; the read is repeated.
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        bytes.append(piece, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ok;
}

} // namespace

std::vector<MountedVolume> listMountedVolumes()
{
    std::vector<MountedVolume> volumes;
    std::string text;
    if (!Platform::readMountInfoFile("/proc/self/mountinfo", text))
        return volumes;
    for (const Platform::MountEntry& entry : Platform::parseMountInfo(text)) {
        // makedev packs major and minor into a dev_t, so that the id can be compared with the
        // st_dev by which the cache tells volumes apart.
        volumes.push_back(MountedVolume{static_cast<VolumeID_t>(makedev(entry.major, entry.minor)), entry.source,
                                        entry.fsType, entry.mountPoint});
    }
    return volumes;
}

PersistentObject::PersistentObject(Configuration::IConfigurationManager& configuration, SecretStore& secrets)
    : _configuration(configuration), _secrets(secrets), _message(new (std::nothrow) Proto::QIVCacheResult)
{
}

PersistentObject::~PersistentObject() = default;

void PersistentObject::AddItem(const std::string& path, const metadata& record, VolumeID_t volume)
{
    if (!_message)
        return;
    Proto::QIVCacheResult::Metadata* item = nullptr;
    try {
        item = _message->add_items();
    } catch (const std::bad_alloc&) {
        LOG4CPLUS_ERROR(cacheLogger(), "Failed to allocate memory for Metadata");
        return;
    }
    item->set_type(record.type);
    item->set_volumeid(static_cast<int64_t>(volume));
    item->set_mtime(record.mtime);
    item->set_fsize(record.fsize);
    item->set_filename(path);
    item->set_ttl(record.ttl);
    item->set_creationtime(record.creationTime);
    item->set_updatetime(record.updateTime);
    item->set_hasttl(record.hasTTL);
    item->set_incomplete(record.incomplete);
    Proto::QIVCacheResult::DetectionInfo* info = item->mutable_detinfo();
    info->set_code(record.code);
    info->set_category(record.category);
    info->set_detectiontype(record.detectionType);
    info->set_recomendedaction(record.recomendedAction);
    info->set_malwareid(record.malwareId);
    info->set_ruvelaanalyzed(record.ruvelaAnalyzed);
    info->set_isstored(record.isStored);
    item->set_md5(record.md5);
    item->set_fileid(record.fileId);
    item->set_sigsversion(record.sigsVersion);
    item->set_archivesanalyzed(record.archivesAnalyzed);
}

bool PersistentObject::AddVolumeInfo(VolumeID_t volume)
{
    if (!_message)
        return false;
    // The mount table is read anew on each call. Several mounts can share one device number; the
    // first one listed supplies the description.
    for (const MountedVolume& mounted : listMountedVolumes()) {
        if (mounted.id != volume)
            continue;
        try {
            Proto::QIVCacheResult::VolumeDescription* description = _message->add_volumes();
            description->set_fs_id(static_cast<int64_t>(volume));
            description->set_fs_name(mounted.source);
            description->set_fs_type(mounted.type);
            description->set_fs_path(mounted.path);
        } catch (const std::bad_alloc&) {
            // The volume was found among the mounts, so the answer stays true although its
            // description could not be completed.
            LOG4CPLUS_ERROR(cacheLogger(), "Failed to allocate memory for VolumeDescription");
            return true;
        }
        LOG4CPLUS_TRACE(cacheLogger(),
            "Adding volume description ({ fs_id(" << volume << ") fs_name(" << logSafe(mounted.source) << ") fs_type("
                                                  << mounted.type << ") fs_path(" << logSafe(mounted.path) << ")}");
        return true;
    }
    return false;
}

void PersistentObject::SetSequenceNumber()
{
    if (!_message)
        return;
    // A setting of 4294967301, which is 2^32 + 5, would be stored as 5.
    const Poco::UInt64 sequence = _configuration.getUInt64(P0, Configuration::engine_cache_global_sequence, false);
    // The file keeps 32 bits; a larger setting then no longer matches at load.
    _message->set_sequence(static_cast<int32_t>(static_cast<uint32_t>(sequence)));
}

std::size_t PersistentObject::ItemsCount() const
{
    return _message ? static_cast<std::size_t>(_message->items_size()) : 0;
}

bool PersistentObject::Save(const std::string& path)
{
    if (!_message)
        return false;
    ConfigCipher cipher(_secrets);
    // The number has to be in the message before it is serialized, or the file would carry none,
    // or one left by an earlier Save or Load.
    SetSequenceNumber();
    std::string plain;
    std::string enciphered;
    if (!Proto::serializeChecked(*_message, plain) || !cipher.encrypt(plain, enciphered))
        return false;
    try {
        // Mode 0600 leaves reading and writing to the owner. A Poco exception becomes false here;
        // one of another kind passes on to the caller.
        writeFileAtomically(path, enciphered, 0600);
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(cacheLogger(), "Cannot write the cache file: " << e.displayText());
        return false;
    }
    return true;
}

bool PersistentObject::Load(const std::string& path)
{
    if (!_message)
        return false;
    ConfigCipher cipher(_secrets);
    std::string enciphered;
    if (!readWhole(path, enciphered))
        return false;
    std::string plain;
    if (!cipher.decrypt(enciphered, plain))
        return false;
    // ParseFromString clears the message first, so items added before Load are gone. The sequence
    // number that was read is not compared here.
    return _message->ParseFromString(plain);
}

} // namespace Tivor
