#pragma once

// One compiled regular expression over PCRE2 with 8-bit code units. Matching
// never changes the object (each match has its own match data), so one
// compiled pattern may be run from several threads at once.

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include "drx/RefCount.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

class CPCREException {
public:
    explicit CPCREException(std::string message) : m_sMessage(std::move(message)) {}
    const std::string& GetMessage() const { return m_sMessage; }

private:
    std::string m_sMessage;
};

class CPCRE : public CRefCountNumber {
public:
    CPCRE() = default;
    // Compiles at once; throws CPCREException like Compile.
    CPCRE(const char* pattern, int options);
    ~CPCRE() override;

    void Compile(const char* pattern, int options);
    // PCRE2's result: above 0 for a match, -1 for none (also when nothing is
    // compiled), below -1 for an error.
    int Execute(const char* text, int length) const;
    // The same; hands out the match data (the caller frees it with
    // pcre2_match_data_free) and, for a result of 0 or above, its ovector.
    int ExecuteWithReturnData(const char* text, int length, uint32_t startOffset, PCRE2_SIZE** ovector,
                              pcre2_match_data** matchData) const;

private:
    pcre2_code* m_pCode = nullptr;
};

} // namespace RAVOSDK
