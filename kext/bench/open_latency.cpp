// Open-latency benchmark of the kernel daemon (root, one run). In a private mount namespace
// with two tmpfs mounts, only the second marked by halvex, it times open()+close() of:
//   (a) a file on the unmarked tmpfs: the anchor, no protection at all;
//   (b) a marked file whose allow verdict is cached;
//   (c) a marked file answered allow with value 0 each time: a full round trip.
// It prints p50 and p99 in ns for each, and the ratios (b)/(a) and (c)/(a).

#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/ServiceSide.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Tivor::Kctl;

constexpr int Rounds = 3000;

std::vector<long> timeOpens(const std::string& path)
{
    std::vector<long> ns;
    ns.reserve(Rounds);
    for (int i = 0; i < Rounds; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::close(fd);
        ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(ns.begin(), ns.end());
    return ns;
}

long percentile(const std::vector<long>& sorted, double p)
{
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

void write(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    [[maybe_unused]] const auto w = ::write(fd, "data", 4);
    ::close(fd);
}

} // namespace

int main()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::fprintf(stderr, "open_latency: needs root and a private mount namespace\n");
        return 1;
    }
    char templ[] = "/tmp/hx-open-latency-XXXXXX";
    const std::string root = ::mkdtemp(templ);
    const std::string plain = root + "/plain", marked = root + "/marked", data = root + "/data";
    for (const auto& folder : {plain, marked, data, data + "/run"})
        ::mkdir(folder.c_str(), 0750);
    ::mount("hxbench", plain.c_str(), "tmpfs", 0, "size=4m");
    ::mount("hxbench", marked.c_str(), "tmpfs", 0, "size=4m");
    write(plain + "/a");
    write(marked + "/b");
    write(marked + "/c");

    const std::string self = [] {
        char buffer[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    }();
    Tivor::Process::Command command;
    // The build puts every program in one folder, as an installation does.
    command.argv = {self.substr(0, self.rfind('/')) + "/halvex", "--mark", marked};
    command.environment = Tivor::Process::withVariables(Tivor::Process::currentEnvironment(), {{"APP_DATAPATH", data + "/"}});
    command.err = Tivor::Process::Redirect::null();
    auto daemon = Tivor::Process::spawn(command);

    ControlClient client;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client.connect(data + "/run") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!client.connected()) {
        std::fprintf(stderr, "open_latency: the daemon did not listen\n");
        return 1;
    }
    client.send(Tag::Configuration, encodeConfigurationU32(1, 1, 1));
    std::atomic<bool> stop{false};
    std::thread answerer([&] {
        std::string packet;
        while (!stop) {
            if (client.receive(packet, 100) != ControlClient::Received::Packet)
                continue;
            const auto record = decodeEvent(packet);
            if (record)
                client.send(Tag::Answer, encodeAnswer({record->id, 0, record->path == marked + "/b" ? 600000u : 0u}));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    timeOpens(marked + "/b"); // the first open stores the verdict
    const auto a = timeOpens(plain + "/a");
    const auto b = timeOpens(marked + "/b");
    const auto c = timeOpens(marked + "/c");
    stop = true;
    answerer.join();
    client.close();
    daemon.signal(SIGTERM);
    daemon.wait(std::chrono::steady_clock::now() + std::chrono::seconds(15));

    std::printf("%-28s %10s %10s\n", "open+close", "p50 ns", "p99 ns");
    std::printf("%-28s %10ld %10ld\n", "(a) unmarked", percentile(a, 0.5), percentile(a, 0.99));
    std::printf("%-28s %10ld %10ld\n", "(b) marked, cached allow", percentile(b, 0.5), percentile(b, 0.99));
    std::printf("%-28s %10ld %10ld\n", "(c) marked, round trip", percentile(c, 0.5), percentile(c, 0.99));
    std::printf("(b)/(a) p50 %.1f  p99 %.1f\n", double(percentile(b, 0.5)) / double(percentile(a, 0.5)),
                double(percentile(b, 0.99)) / double(percentile(a, 0.99)));
    std::printf("(c)/(a) p50 %.1f  p99 %.1f\n", double(percentile(c, 0.5)) / double(percentile(a, 0.5)),
                double(percentile(c, 0.99)) / double(percentile(a, 0.99)));
    ::umount2(plain.c_str(), MNT_DETACH);
    ::umount2(marked.c_str(), MNT_DETACH);
    return 0;
}
