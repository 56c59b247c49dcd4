#pragma once
// The tool's view of its own command line and the ANSI styles of its lines. Every line goes to
// standard output, so a script reading it sees the tool's messages in the order they happened.

#include <string>

namespace hx::cmd {

class ArgsParse {
public:
    int argc = 0;
    char** argv = nullptr;

    // Index of the first element equal to name, element 0 included; -1 when none.
    int findOption(const std::string& name) const;
    bool hasOption(const std::string& name) const;
    // The element after name unless it is missing or begins with "-" (an empty one is a value).
    std::string getOptionValue(const std::string& name, const std::string& defaultValue) const;
    // Element 0 after its last "/".
    std::string getCurrentProcessName() const;
    // Element 0 up to and including its last "/"; empty without one.
    std::string getCurrentProcessPath() const;
};

extern ArgsParse programArgs;
// Plain lines without control sequences, for scripts ("--text").
extern bool textOutput;

enum class Style { Bold, Underline, Red, Error };

// The text wrapped in the style's sequences, whatever textOutput says (thrown texts use this).
std::string styledText(Style style, const std::string& text);
// One line: the styled text (plain under textOutput), a line feed and a flush.
void writeStyled(Style style, const std::string& text);
// One plain line, a line feed and a flush.
void writeLine(const std::string& text);

} // namespace hx::cmd
