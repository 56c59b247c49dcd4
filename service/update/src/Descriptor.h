// An open descriptor closed when it goes: the update and upgrade managers read and write their
// private files through descriptors they hold, never by re-resolving a path.
#pragma once

#include <unistd.h>

namespace Tivor {

class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

} // namespace Tivor
