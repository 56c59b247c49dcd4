#pragma once

#include <functional>
#include <memory>

namespace Tivor {

// Watches the kernel's routing messages and, some time after each change of routes, links or
// addresses, calls its target to re-evaluate the firewall. Messages are not parsed: any one
// is a reason. A burst leads to one call: each cycle reacts to the first message on a fresh
// socket, pauses, calls the target and drops what came meanwhile with the socket.
class RouteListener {
public:
    using Target = std::function<void()>;

    // The process's listener, created on first use and kept for the life of the process.
    static RouteListener& instance();

    // A listener of its own, for tests; pause in seconds.
    explicit RouteListener(unsigned pauseSeconds = 2);
    ~RouteListener();
    RouteListener(const RouteListener&) = delete;
    RouteListener& operator=(const RouteListener&) = delete;

    // What a change leads to; the wiring sets the URL interception feature's
    // updateFirewallState. None: changes are only waited out.
    void setTarget(Target target);

    // Starts a worker unless one runs; a second start does nothing.
    void start();
    // Ends the worker at its next check: at once while it waits for a message, after the
    // current call of the target while it pauses or calls.
    void stop();
    bool isRunning() const;

private:
    struct Shared;
    struct Worker;
    static void threadRunner(std::shared_ptr<Shared> shared, std::shared_ptr<Worker> worker);

    std::shared_ptr<Shared> _shared;
};

} // namespace Tivor
