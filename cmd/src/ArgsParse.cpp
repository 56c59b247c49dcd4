/*
 * Looks up options in the command line and prints the tool's lines, styled or plain. The lookups
 * share findOption, which scans the argv held by the object, so argc and argv must be set first;
 * without them each lookup reports nothing found. Output goes through writeStyled, which consults
 * the global textOutput, and ends in writeLine.
 */
#include "hx/cmd/ArgsParse.h"

#include <cstring>
#include <iostream>

namespace hx::cmd {

ArgsParse programArgs;
bool textOutput = false;

int ArgsParse::findOption(const std::string& name) const
{
    if (argv == nullptr) {
        return -1;
    }
    for (int i = 0; i < argc; ++i) {
        // The match is exact and case-sensitive, and the first hit wins when an option is
        // repeated.
        if (argv[i] != nullptr && name == argv[i]) {
            return i;
        }
    }
    return -1;
}

bool ArgsParse::hasOption(const std::string& name) const
{
    return argv != nullptr && findOption(name) != -1;
}

std::string ArgsParse::getOptionValue(const std::string& name, const std::string& defaultValue) const
{
    const int at = findOption(name);
    // The order of tests matters: the bound is checked before argv[at + 1] is read. An empty value
    // has a terminating zero as its first character, so it is returned and not replaced by the
    // default.
    if (at == -1 || at + 1 >= argc || argv[at + 1] == nullptr || argv[at + 1][0] == '-') {
        return defaultValue;
    }
    return argv[at + 1];
}

std::string ArgsParse::getCurrentProcessName() const
{
    if (argv == nullptr || argc < 1 || argv[0] == nullptr) {
        return {};
    }
    const std::string path = argv[0];
    const std::size_t slash = path.rfind('/');
    // For /opt/x/bin/hx_cmd the last slash is at 10, so the name starts at 11; without a slash the
    // whole text is the name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ArgsParse::getCurrentProcessPath() const
{
    if (argv == nullptr || argc < 1 || argv[0] == nullptr) {
        return {};
    }
    const std::string path = argv[0];
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

constexpr const char* Reset = "\x1b[0;39m";

} // namespace

std::string styledText(Style style, const std::string& text)
{
    switch (style) {
    case Style::Bold:
        return "\x1b[1m" + text + Reset;
    case Style::Underline:
        return "\x1b[4m" + text + Reset;
    case Style::Red:
        return "\x1b[31m" + text + Reset;
    case Style::Error:
        return "\x1b[1m\x1b[31m" + text + Reset + Reset;
    }
    return text;
}

void writeStyled(Style style, const std::string& text)
{
    writeLine(textOutput ? text : styledText(style, text));
}

void writeLine(const std::string& text)
{
    std::cout << text << '\n' << std::flush;
}

} // namespace hx::cmd
