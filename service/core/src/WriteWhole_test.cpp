// writeWhole over real descriptors: a pipe whose reader is slow while signals interrupt the
// writer, and descriptors that take no more bytes.
#include "Tivor/Base/WriteWhole.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The empty body is enough: SIGUSR1 would end the process by default, and an ignored signal would
// interrupt nothing.
void noteSignal(int) {}

// i * 131 alone repeats every 256 bytes, so two swapped pages would compare equal; i / 4093 shifts
// the pattern along the way. Byte 253 is 119, while byte 4093, 15 periods later, is 120.
std::vector<char> patterned(size_t size)
{
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
    return bytes;
}

// More than two pieces, so that the pieces and the short writes a signal leaves are both
// walked over; every byte must arrive in order.
TEST(WriteWhole, GoesOnAfterShortAndInterruptedWrites)
{
    struct sigaction action {};
    // sa_flags stays zero, without SA_RESTART, so a write interrupted before it moved a byte fails
    // with EINTR instead of being resumed by the kernel.
    action.sa_handler = noteSignal;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::vector<char> bytes = patterned(2 * 1024 * 1024 + 7);
    std::vector<char> received;
    std::thread reader([&] {
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.insert(received.end(), buffer, buffer + n);
            // The pause keeps the pipe full, so the writer is mostly blocked when a signal comes.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    const pthread_t writer = ::pthread_self();
    std::atomic<bool> writing{true};
    std::thread interrupter([&] {
        while (writing) {
            ::pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    EXPECT_TRUE(Tivor::writeWhole(ends[1], bytes.data(), bytes.size()));
    writing = false;
    // Joined before the old handler returns, since a late SIGUSR1 could otherwise end the process.
    interrupter.join();
    ::close(ends[1]);
    // The reader stops at end of file, which needs the write end closed first.
    reader.join();
    ::close(ends[0]);
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(received == bytes) << received.size();
}

TEST(WriteWhole, ReportsADescriptorThatTakesNoMoreBytes)
{
    const std::vector<char> bytes = patterned(1024 * 1024 + 1);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    errno = 0;
    EXPECT_FALSE(Tivor::writeWhole(full, bytes.data(), bytes.size()));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);

    // With SIGPIPE at its default the write would kill the process before EPIPE could be seen.
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    errno = 0;
    EXPECT_FALSE(Tivor::writeWhole(ends[1], bytes.data(), bytes.size()));
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
    ::signal(SIGPIPE, previous);

    EXPECT_TRUE(Tivor::writeWhole(-1, bytes.data(), 0));
}

} // namespace
