/*
 * Keeps the whole text and parses it anew on each call, so nothing is cached and the const methods
 * need no order of calls. A lookup counts the tokens, cuts out one after another by index, and
 * splits each into name and value at its first name/value separator. Results are copies and stay
 * valid when the object goes away.
 */
#pragma once

// Texts of tokens separated by one character, each token a name and a value
// ("Key=Value;Other:1"). Double quotes protect the token separator; names
// compare without regard to ASCII letter case.

#include <cstdlib>
#include <string>

namespace drx {

template <class S = std::string, class C = char>
class C_TokenString {
public:
    explicit C_TokenString(const S& text = S(), C separator = ';', const S& nameValueSeparators = S())
        : m_text(text), m_separator(separator), m_nameValueSeparators(nameValueSeparators)
    {
        // With both characters in the set, whichever comes first cuts: "a:b=1" has the name "a"
        // and the value "b=1". Passing "=" alone makes the name "a:b".
        if (m_nameValueSeparators.empty())
            m_nameValueSeparators = "=:";
    }

    const S& GetText() const { return m_text; }

    // Number of tokens: the first, plus one for each separator outside quotes.
    int GetCount() const { return CountTokens(); }

    // Replaces only the text; the target keeps its own separators, so a nested list can be split
    // by a different character.
    void TokenAt(int index, C_TokenString& token) const { token.m_text = TokenText(index); }

    void NameAt(int index, S& name) const { name = NameOf(TokenText(index)); }

    void ValueAt(int index, S& value) const { value = ValueOf(TokenText(index)); }

    // The first of several equal names wins. The value is emptied before the search, so it is
    // empty on failure, and name must not point into it.
    bool Get(const C* name, S& value) const
    {
        value.clear();
        size_t first = SkipBlanks(m_text, 0);
        // A blank text still counts as one token with an empty name, which would match an empty
        // name without this test.
        if (first >= m_text.size())
            return false;
        int count = CountTokens();
        for (int i = 0; i < count; ++i) {
            S token = TokenText(i);
            if (EqualNoCase(NameOf(token), name)) {
                value = ValueOf(token);
                return true;
            }
        }
        return false;
    }

    // Leaves flag untouched when the name is missing, so a default set by the caller survives.
    bool Get(const C* name, bool& flag) const
    {
        S value;
        if (!Get(name, value))
            return false;
        // Other texts count as numbers in C notation: "0x10" is true, while "on" and an empty
        // value read as 0 and are false.
        if (EqualNoCase(value, "YES") || EqualNoCase(value, "TRUE"))
            flag = true;
        else if (EqualNoCase(value, "NO") || EqualNoCase(value, "FALSE"))
            flag = false;
        else
            flag = std::strtol(value.c_str(), nullptr, 0) != 0;
        return true;
    }

private:
    static bool IsBlank(C c) { return c == ' ' || c == '\t'; }

    static size_t SkipBlanks(const S& text, size_t pos)
    {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        return pos;
    }

    static S TrimRight(S text)
    {
        while (!text.empty() && IsBlank(text.back()))
            text.pop_back();
        return text;
    }

    static C Lower(C c) { return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c; }

    static bool EqualNoCase(const S& a, const C* b)
    {
        size_t i = 0;
        for (; i < a.size(); ++i) {
            if (b[i] == 0 || Lower(a[i]) != Lower(b[i]))
                return false;
        }
        // Both texts must end together, otherwise "Key" would match "KeyName".
        return b[i] == 0;
    }

    // End of the token that starts at pos: the first separator outside quotes, or npos.
    size_t TokenEnd(size_t pos) const
    {
        // Quoting starts closed, so pos must be the start of a token. In a="x;y";b=2 the first
        // separator is skipped; an unclosed quote extends the token to the end of the text.
        bool quoted = false;
        for (; pos < m_text.size(); ++pos) {
            if (m_text[pos] == '"')
                quoted = !quoted;
            else if (m_text[pos] == m_separator && !quoted)
                return pos;
        }
        return S::npos;
    }

    int CountTokens() const
    {
        // Starts at 1, so an empty text counts 1 and "a;" counts 2.
        int count = 1;
        size_t pos = SkipBlanks(m_text, 0);
        for (;;) {
            size_t end = TokenEnd(pos);
            if (end == S::npos)
                return count;
            ++count;
            pos = end + 1;
        }
    }

    // Returns the token without outer blanks but with its quotes. An index past the last token
    // gives an empty string, just as an empty token does; only the count tells them apart.
    S TokenText(int index) const
    {
        if (m_text.empty() || index < 0)
            return S();
        size_t pos = SkipBlanks(m_text, 0);
        if (pos >= m_text.size())
            return S();
        for (int i = 0; i < index; ++i) {
            size_t end = TokenEnd(pos);
            if (end == S::npos)
                return S();
            pos = SkipBlanks(m_text, end + 1);
        }
        if (pos >= m_text.size())
            return S();
        size_t end = TokenEnd(pos);
        return TrimRight(m_text.substr(pos, end == S::npos ? S::npos : end - pos));
    }

    S NameOf(const S& token) const
    {
        size_t start = SkipBlanks(token, 0);
        // Without a separator the whole token is the name, so "flag" can be found and has an empty
        // value.
        size_t cut = token.find_first_of(m_nameValueSeparators, start);
        return TrimRight(token.substr(start, cut == S::npos ? S::npos : cut - start));
    }

    S ValueOf(const S& token) const
    {
        size_t cut = token.find_first_of(m_nameValueSeparators);
        if (cut == S::npos)
            return S();
        size_t start = SkipBlanks(token, cut + 1);
        if (start >= token.size())
            return S();
        // The opening quote goes before trimming and the closing one after it, so blanks inside
        // the quotes survive while blanks behind the closing quote do not.
        if (token[start] == '"')
            ++start;
        S value = TrimRight(token.substr(start));
        if (!value.empty() && value.back() == '"')
            value.pop_back();
        return value;
    }

    S m_text;
    C m_separator;
    S m_nameValueSeparators;
};

using CTokenString = C_TokenString<std::string, char>;

} // namespace drx
