#pragma once

#include <string>
#include <vector>

namespace Tivor::Process {

// Where one standard stream of a child goes.
struct Redirect {
    enum class Kind {
        Inherit, // the parent's own stream
        Null,    // /dev/null
        File,    // a file: read for stdin; created or truncated (mode 0600) for output
        Append,  // a file created (mode 0600) or added to (output streams only)
        Capture, // a pipe read by the parent while it waits (output streams only)
        Feed,    // a text the parent writes while it waits, then end of file (stdin only)
    };
    Kind kind = Kind::Inherit;
    std::string path{}; // for File
    std::string text{}; // for Feed

    static Redirect inherit() { return {}; }
    static Redirect null() { return {Kind::Null}; }
    static Redirect file(std::string path) { return {Kind::File, std::move(path)}; }
    static Redirect append(std::string path) { return {Kind::Append, std::move(path)}; }
    static Redirect capture() { return {Kind::Capture}; }
    static Redirect feed(std::string text) { return {Kind::Feed, {}, std::move(text)}; }
};

// A program to start. Nothing is taken from the parent implicitly: the child gets exactly
// this environment and this signal mask, every signal at its default action, and no
// descriptor of the parent other than the three standard streams.
struct Command {
    // argv[0] is the program's absolute path; PATH is never searched.
    std::vector<std::string> argv;
    // "NAME=value" entries; currentEnvironment() for the parent's own.
    std::vector<std::string> environment{};
    // Signals blocked in the child when it starts.
    std::vector<int> blockedSignals{};
    Redirect in{};
    Redirect out{};
    Redirect err{};
    // A session of its own, for a daemon that must outlive its starter's terminal.
    bool newSession = false;
};

} // namespace Tivor::Process
