// An open descriptor closed when it goes: code that must not re-resolve a path (the update and
// upgrade managers' private files, the scan walk's folders) works through descriptors it holds.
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
