#pragma once

#include "Tivor/Kpi/Scopes.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Tivor::Kpi::Testing {

// Scopes that tests drive by hand; failVnode/failFileop make a scope refuse to start.
class FakeProvider : public Provider {
public:
    int listenVnode(VnodeListener l) override
    {
        if (failVnode)
            return EPERM;
        vnode = std::move(l);
        return 0;
    }
    void unlistenVnode() override { vnode = nullptr; }
    int listenFileop(FileopListener l) override
    {
        if (failFileop)
            return EPERM;
        fileop = std::move(l);
        return 0;
    }
    void unlistenFileop() override { fileop = nullptr; }
    void forgetAllowed() override { ++forgotten; }

    bool failVnode = false;
    std::atomic<int> forgotten {0};
    bool failFileop = false;
    VnodeListener vnode;
    FileopListener fileop;
};

struct FakeVnode : Vnode {
    bool regular = true;
    int attributesError = 0;
    int pathError = 0;
    VnodeAttributes attrs{true, true, true, true, {100, 5}, 42, 7, 10};
    std::string fullPath = "/data/file";
    int fd = -1;

    bool isRegular() override { return regular; }
    int attributes(VnodeAttributes& out) override
    {
        out = attrs;
        return attributesError;
    }
    int path(char* buffer, std::size_t size) override
    {
        if (pathError != 0)
            return pathError;
        if (fullPath.size() >= size)
            return ENOSPC;
        std::memcpy(buffer, fullPath.c_str(), fullPath.size() + 1);
        return 0;
    }
    const char* name() override { return fullPath.c_str(); }
    int descriptor() override { return fd; }
    void keepOutWhileUnchanged() override { ++keptOut; }
    int keptOut = 0;
    // Whether a process holds the file open for writing, as the vnode says when asked.
    bool mayBeWritten() override { return written; }
    std::atomic<bool> written {false};
    // Read once the listener has returned.
    bool answerNow(int result) override
    {
        answeredNow.push_back(result);
        if (onAnswerNow)
            onAnswerNow(result);
        return true;
    }
    std::vector<int> answeredNow;
    // Runs as the open is let go, where the thread that takes the answer does it.
    std::function<void(int result)> onAnswerNow;
};

struct FakeContext : Context {
    uint32_t userId = 501;
    int32_t processId = 1234;
    int32_t parentId = 1;
    int32_t groupId = 1234;
    int uidReads = 0;
    uint32_t uid() override
    {
        ++uidReads;
        return userId;
    }
    int32_t pid() override { return processId; }
    int32_t ppid() override { return parentId; }
    int32_t pgid() override { return groupId; }
};

} // namespace Tivor::Kpi::Testing
