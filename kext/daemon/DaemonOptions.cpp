/*
 * Turns the argument list into options in one left-to-right pass, stopping at the first bad
 * argument with the reason in error. The scan goes on after --help or --version, so the later of
 * the two wins and a bad argument behind either still fails.
 */
#include "DaemonOptions.h"

#include <cerrno>
#include <cstdlib>

std::optional<DaemonOptions> parseDaemonOptions(const std::vector<std::string>& args, std::string& error)
{
    DaemonOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") {
            options.mode = DaemonOptions::Mode::Help;
        } else if (arg == "--version") {
            options.mode = DaemonOptions::Mode::Version;
        } else if (arg == "--mark" || arg == "--log-level") {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            // arg still refers to the option while i moves on to its value, so the loop does not
            // read the value as an option.
            const std::string& value = args[++i];
            if (arg == "--mark") {
                if (value.empty() || value[0] != '/') {
                    error = "--mark needs an absolute path";
                    return std::nullopt;
                }
                options.marks.push_back(value);
            } else {
                char* end = nullptr;
                // strtoul sets errno on overflow but does not clear it on success, so an older
                // error would reject a good number.
                errno = 0;
                const unsigned long level = std::strtoul(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || errno != 0 || level > 0xFFFFFFFFul || value[0] == '-') {
                    error = "--log-level needs a number";
                    return std::nullopt;
                }
                options.logLevel = static_cast<unsigned>(level);
            }
        } else {
            error = "unknown argument " + arg;
            return std::nullopt;
        }
    }
    return options;
}
