/*
 * Owns one compiled PCRE2 pattern and runs it over text of a given length. Execute goes through
 * ExecuteWithReturnData and frees the match data itself, while direct callers of the latter take
 * that data over. A recompile drops the old pattern first, so after a failed one the object
 * matches nothing.
 */
#include "PCRE.h"

#include "drx/Trace.h"

namespace RAVOSDK {

CPCRE::CPCRE(const char* pattern, int options)
{
    Compile(pattern, options);
}

CPCRE::~CPCRE()
{
    pcre2_code_free(m_pCode);
}

void CPCRE::Compile(const char* pattern, int options)
{
    pcre2_code_free(m_pCode);
    m_pCode = nullptr;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    m_pCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                            static_cast<uint32_t>(options), &errorCode, &errorOffset, nullptr);
    if (!m_pCode) {
        std::string message = "CPCRE:CPCRE(sPattern, nOptions):Compilation failed ";
        message += " - PCRE2 error number: " + std::to_string(errorCode);
        DrxTrace("%s", message.c_str());
        throw CPCREException(message);
    }
}

int CPCRE::Execute(const char* text, int length) const
{
    pcre2_match_data* matchData = nullptr;
    PCRE2_SIZE* ovector = nullptr;
    int result = ExecuteWithReturnData(text, length, 0, &ovector, &matchData);
    pcre2_match_data_free(matchData);
    return result;
}

int CPCRE::ExecuteWithReturnData(const char* text, int length, uint32_t startOffset, PCRE2_SIZE** ovector,
                                 pcre2_match_data** matchData) const
{
    *matchData = nullptr;
    // A negative length would become a huge size in the cast below.
    if (!m_pCode || length < 0)
        return -1;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_pCode, nullptr);
    if (!data)
        return PCRE2_ERROR_NOMEMORY;
    int result = pcre2_match(m_pCode, reinterpret_cast<PCRE2_SPTR>(text), static_cast<PCRE2_SIZE>(length),
                             startOffset, 0, data, nullptr);
    *matchData = data;
    // The ovector lives inside data and dies with it. For "(a)b" on "abcdef" the result is 2:
    // slots 0 and 1 hold 0 and 2 for the whole match, slots 2 and 3 hold 0 and 1 for group 1.
    if (result >= 0)
        *ovector = pcre2_get_ovector_pointer(data);
    return result;
}

} // namespace RAVOSDK
