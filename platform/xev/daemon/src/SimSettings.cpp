/*
 * Reads the ini line by line into a SimSettings that starts with its defaults. Each line is
 * trimmed, matched against the current section and split at its first equals sign; the value is
 * then parsed as a whole number in two bases, and the key decides which reading counts. A line
 * that fails any of these steps leaves the settings as they were, and a repeated key keeps its
 * last valid value.
 */
#include "SimSettings.h"

#include <cstdlib>
#include <fstream>

namespace xev {

namespace {

std::string trim(const std::string& text)
{
    // The carriage return is included so that files with CRLF line ends parse alike.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<long> number(const std::string& text, int base)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    // The whole text has to be consumed: "12ms" stops at the m and gives no value.
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    return value;
}

} // namespace

SimSettings SimSettings::read(const std::string& iniPath)
{
    SimSettings settings;
    // A file that cannot be opened makes the first getline fail, so the defaults are returned.
    std::ifstream in(iniPath);
    std::string line;
    bool inSim = false;
    while (std::getline(in, line)) {
        line = trim(line);
        // Comments count at the start of a line only; "journal=1 ; on" has a value that does not
        // parse and is ignored.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            inSim = line == "[sim]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inSim || equals == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        const auto decimal = number(value, 10);
        // The same text can be valid in both bases: "10" is ten for exit_code but sixteen for
        // log_result. A 0x prefix is accepted here and not in the decimal reading.
        const auto hex = number(value, 16);
        if (key == "journal" && decimal)
            settings.journal = *decimal != 0;
        else if (key == "exit_after_ms" && decimal)
            settings.exitAfterMs = *decimal;
        else if (key == "exit_code" && decimal)
            settings.exitCode = static_cast<int>(*decimal);
        else if (key == "kill_self_signal" && decimal)
            settings.killSelfSignal = static_cast<int>(*decimal);
        else if (key == "ignore_term" && decimal)
            settings.ignoreTerm = *decimal != 0;
        else if (key == "fail_config" && decimal)
            settings.failConfig = static_cast<int>(*decimal);
        else if (key == "start_result" && hex)
            settings.startResult = static_cast<XEV_ERROR>(*hex);
        else if (key == "log_result" && hex)
            settings.logResult = static_cast<XEV_ERROR>(*hex);
        else if (key == "sendfile_result" && hex)
            settings.sendfileResult = static_cast<XEV_ERROR>(*hex);
        else if (key == "stop_exit_code" && decimal)
            settings.stopExitCode = static_cast<int>(*decimal);
    }
    return settings;
}

} // namespace xev
