#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Tivor {

// One finished run of a system tool: the constructor runs the program by its absolute path,
// without a shell, to its end; the caller then reads the exit code and the captured lines.
// Streams that are not captured go to /dev/null, so a tool never reads or writes the
// service's terminal.
class ProcessRunner {
public:
    enum Flags : int {
        PROCESS_STDIN = 2,  // feed the input text, followed by "\n" (only when it is not empty)
        PROCESS_STDOUT = 4, // capture standard output
        PROCESS_STDERR = 8, // capture standard error
    };

    ProcessRunner(const std::string& program, const std::vector<std::string>& args, int flags,
                  const std::string& input = std::string());
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // The exit status; -1 when the program could not be started or did not exit by itself.
    int exitCode = -1;
    // Present only when the stream was captured.
    std::unique_ptr<std::istringstream> stdoutStream;
    std::unique_ptr<std::istringstream> stderrStream;
};

} // namespace Tivor
