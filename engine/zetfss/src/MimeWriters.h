// The line encoders the writers share with the part builder of the rewriter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zetfss {

// One Base64 (mode 0), UU (1) or XX (2) line of n bytes, without its end of line.
std::string encodeLine(const unsigned char* bytes, uint32_t n, uint32_t mode, const char* alphabet);

// Quoted-printable of a text read piece by piece: lines stay within 76 characters.
class QuotedPrintable {
public:
    // The encoding of one piece read by the line reader (its end of line made `endOfLine`).
    std::string piece(const char* piece, const char* end, const char* endOfLine);

private:
    size_t m_column = 0;
};

} // namespace zetfss
