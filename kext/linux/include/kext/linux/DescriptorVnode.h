#pragma once

#include "Tivor/Kpi/Scopes.h"

#include <functional>
#include <string>
#include <sys/stat.h>

namespace Kext::Linux {

// A file as an event descriptor shows it. Everything is read through the descriptor: opening
// the path again would raise another event on a marked file system.
class IgnoreMarks;

class DescriptorVnode : public Tivor::Kpi::Vnode {
public:
    // marks: where an allowed unchanged file is kept out of the road; none for a vnode whose
    // descriptor did not come with a permission event.
    // answer: lets the held operation of fd go on; none where it cannot be answered early.
    explicit DescriptorVnode(int fd, IgnoreMarks* marks = nullptr,
                             const std::function<void(int fd, int result)>* answer = nullptr);
    bool isRegular() override;
    int attributes(Tivor::Kpi::VnodeAttributes& out) override;
    int path(char* buffer, std::size_t size) override;
    const char* name() override;
    int descriptor() override { return _fd; }
    void keepOutWhileUnchanged() override;
    bool mayBeWritten() override;
    bool answerNow(int result) override;
    // Whether answerNow let the operation go on.
    bool answered() const { return _answered; }
    // What fstat gave when the vnode was made; null when it failed.
    const struct stat* status() const { return _statError == 0 ? &_st : nullptr; }

    // st_dev folded into 32 bits, as the cache keys and the records carry it.
    static uint32_t foldDevice(dev_t device);

private:
    int _fd;
    IgnoreMarks* _marks;
    const std::function<void(int, int)>* _answer;
    bool _answered = false;
    int _statError = 0;
    struct stat _st {};
    std::string _name;
};

} // namespace Kext::Linux
