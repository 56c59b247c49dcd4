#include "Tivor/Proc/FileWriters.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Tivor::Proc::Writers;
using Tivor::Proc::writersOf;

// Another process that sets something up on the file, then holds it until told to end.
class Holder {
public:
    Holder(const std::string& path, const std::function<bool(const char*)>& setUp)
    {
        int ready[2], done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0)
            return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const char ok = setUp(path.c_str()) ? 'y' : 'n';
            [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
            char end;
            [[maybe_unused]] auto r = ::read(done[0], &end, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        _done = done[1];
        char ok = 'n';
        _ready = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~Holder()
    {
        if (_pid <= 0)
            return;
        ::close(_done);
        ::waitpid(_pid, nullptr, 0);
    }
    bool ready() const { return _ready; }

private:
    pid_t _pid = -1;
    int _done = -1;
    bool _ready = false;
};

// Maps the file shared and writable through a descriptor opened for it and closed again;
// unmapped again when asked.
bool mapShared(const char* path, bool unmap)
{
    const int fd = ::open(path, O_RDWR);
    void* map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return map != MAP_FAILED && (!unmap || ::munmap(map, 4096) == 0);
}

struct Case {
    const char* what;
    std::function<bool(const char*)> setUp;
    Writers expected;
};

TEST(FileWriters, TheKernelsCountOfWritersIsWhatIsTold)
{
    hx::test::TempDir dir;
    const std::string path = dir / "file";
    hx::test::writeFile(path, std::string(4096, 'c'), 0644);
    const Case cases[] = {
        {"nobody else", [](const char*) { return true; }, Writers::None},
        {"readers only", [](const char* p) { return ::open(p, O_RDONLY) >= 0 && ::open(p, O_RDONLY) >= 0; },
         Writers::None},
        {"open for writing", [](const char* p) { return ::open(p, O_WRONLY) >= 0; }, Writers::Some},
        {"open for appending", [](const char* p) { return ::open(p, O_WRONLY | O_APPEND) >= 0; }, Writers::Some},
        {"mapped shared-writable, its descriptor closed", [](const char* p) { return mapShared(p, false); },
         Writers::Some},
        {"mapped shared-writable, then unmapped", [](const char* p) { return mapShared(p, true); }, Writers::None},
        {"mapped private and writable",
         [](const char* p) {
             const int fd = ::open(p, O_RDONLY);
             void* map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
             ::close(fd);
             return map != MAP_FAILED;
         },
         Writers::None},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Holder holder(path, row.setUp);
        ASSERT_TRUE(holder.ready());
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(writersOf(fd), row.expected);
        // Asking leaves nothing behind: a writer opens at once afterwards.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(writer, 0);
        ::close(writer);
        ::close(fd);
    }
}

TEST(FileWriters, WhatCannotBeToldReadsAsWritten)
{
    hx::test::TempDir dir;
    const std::string path = dir / "file";
    hx::test::writeFile(path, "c", 0644);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    const int own = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    const int fifo = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(writersOf(-1), Writers::Unknown);
    EXPECT_EQ(writersOf(handle), Writers::Unknown);
    EXPECT_EQ(writersOf(fifo), Writers::Unknown);
    // A descriptor that writes is a writer itself.
    EXPECT_EQ(writersOf(own), Writers::Some);
    for (const int fd : {handle, own, fifo})
        ::close(fd);
}

} // namespace
