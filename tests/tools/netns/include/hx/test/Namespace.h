#pragma once
// Tests that mount file systems or change the network run in a second copy of their own test
// binary under /usr/bin/unshare: a process that links the logging library already has
// threads, so it can neither unshare its own namespaces nor fork safely. The copy is marked
// by an environment variable, so the test body knows where it runs.

#include <chrono>
#include <string>

namespace hx::test {

// True in the copy that runInNamespace started with this marker variable.
bool inNamespace(const char* marker);

// Runs the one test (a --gtest_filter pattern) of this binary under "unshare <flag>" ("--mount"
// or "--net") with the marker set, and expects it to pass. unshare makes the new mount namespace's propagation private, so no
// mount reaches the host.
void runInNamespace(const std::string& unshareFlag, const std::string& test, const char* marker,
                    std::chrono::seconds timeout = std::chrono::seconds(30));

} // namespace hx::test
