#pragma once
// hx_cmd's entry: the options, the order they run in, the banner and usage, and the turning of
// every failure into one line and exit status 255.

namespace hx::cmd {

class CServiceAPI;

// The whole run; 0, or -1 (exit status 255) after a failure line.
int runMain(int argc, char** argv);
int dispatchOptions(CServiceAPI& api);
void printUsage();

} // namespace hx::cmd
