// Runs a program in a private mount and IPC namespace with a fresh tmpfs over the
// engine run folder. Needs root (CAP_SYS_ADMIN).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef HX_QIVAPI_RUN_DIR
#define HX_QIVAPI_RUN_DIR "/var/run/qivapi"
#endif

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "hx_private_run: %s: %s\n", what, std::strerror(errno));
    return 125;
}

// The mount point must exist on the host; creating an empty folder is all that leaks.
bool makeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: hx_private_run <program> [arguments]\n");
        return 125;
    }
    if (!makeFolders(HX_QIVAPI_RUN_DIR))
        return fail("creating the run folder");
    if (unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0)
        return fail("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("making mounts private");
    if (mount("hx_run", HX_QIVAPI_RUN_DIR, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700,size=16m") != 0)
        return fail("mounting the tmpfs");
    execvp(argv[1], argv + 1);
    return fail(argv[1]);
}
