/*
 * Presents the open descriptor of one event as a file that listeners can ask about: attributes
 * come from a single fstat at construction, paths from a fresh readlink under /proc/self/fd. The
 * descriptor is borrowed, so FanotifyProvider closes it itself once the object is done with.
 */
#include "kext/linux/DescriptorVnode.h"
#include "kext/linux/IgnoreMarks.h"

#include "Tivor/Proc/FileWriters.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Kext::Linux {

DescriptorVnode::DescriptorVnode(int fd, IgnoreMarks* marks, const std::function<void(int, int)>* answer)
    : _fd(fd), _marks(marks), _answer(answer)
{
    // A failure is kept rather than raised: attributes() returns it later, and the file is then
    // never marked.
    if (::fstat(fd, &_st) != 0)
        _statError = errno;
}

uint32_t DescriptorVnode::foldDevice(dev_t device)
{
    // The upper half is folded into the lower: 0x100000002 gives 1 ^ 2 = 3, the same as device 3,
    // so the result is not unique.
    return static_cast<uint32_t>(device) ^ static_cast<uint32_t>(static_cast<uint64_t>(device) >> 32);
}

void DescriptorVnode::keepOutWhileUnchanged()
{
    // As the file stood when the verdict was asked for: the attributes were read from _st.
    if (_marks != nullptr && _statError == 0 && S_ISREG(_st.st_mode))
        _marks->keep(_fd, _st);
}

bool DescriptorVnode::mayBeWritten()
{
    // The probe's lease is told like the marks' leases: a writer racing it drops no mark.
    return Tivor::Proc::writersOf(_fd, IgnoreMarks::breakSignal()) != Tivor::Proc::Writers::None;
}

bool DescriptorVnode::answerNow(int result)
{
    if (_answer == nullptr || _answered)
        return false;
    (*_answer)(_fd, result);
    // decide() checks this so that a held open is not answered a second time.
    _answered = true;
    return true;
}

bool DescriptorVnode::isRegular()
{
    return _statError == 0 && S_ISREG(_st.st_mode);
}

int DescriptorVnode::attributes(Tivor::Kpi::VnodeAttributes& out)
{
    if (_statError != 0)
        return _statError;
    out.hasModifyTime = out.hasFileId = out.hasFsId = out.hasSize = true;
    out.modifyTime = _st.st_mtim;
    out.fileId = _st.st_ino;
    out.fsId = foldDevice(_st.st_dev);
    out.size = static_cast<uint64_t>(_st.st_size);
    out.hasChangeTime = true;
    out.changeTime = _st.st_ctim;
    return 0;
}

int DescriptorVnode::path(char* buffer, std::size_t size)
{
    const std::string link = "/proc/self/fd/" + std::to_string(_fd);
    const ssize_t got = ::readlink(link.c_str(), buffer, size);
    if (got < 0)
        return errno;
    // readlink adds no terminator and cuts silently, so a full buffer counts as too small: 4096
    // bytes hold at most 4095 characters.
    if (static_cast<std::size_t>(got) >= size)
        return ENOSPC;
    buffer[got] = '\0';
    constexpr const char* Deleted = " (deleted)";
    const std::size_t length = static_cast<std::size_t>(got);
    const std::size_t tail = std::strlen(Deleted);
    // For an unlinked "/tmp/a", length is 16 and tail 10, so the cut falls at 6.
    if (length > tail && std::strcmp(buffer + length - tail, Deleted) == 0)
        buffer[length - tail] = '\0';
    return 0;
}

const char* DescriptorVnode::name()
{
    // Resolved once, the fallback included; later calls return the same string.
    if (_name.empty()) {
        char buffer[4096];
        _name = path(buffer, sizeof(buffer)) == 0 ? std::string(buffer) : std::string("unknown vnode name");
    }
    return _name.c_str();
}

} // namespace Kext::Linux
