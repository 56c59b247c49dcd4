/*
 * Holds a list as one escaped string and reads it through iterators, which are pairs of offsets
 * that move from one unescaped separator to the next. Escapes are added by push_back and resolved
 * only when a value is read. An iterator is at the end when its start equals the text size, so an
 * empty last item would be invisible; the constructor and push_back therefore store a space for an
 * empty item. Editing the list makes existing iterators stale and drops the cached count.
 */
#pragma once

// Comma-separated lists whose items may hold commas, backslashes and line
// ends behind a backslash escape, and splitting of a text at one separator
// with the same escapes. Byte strings; no character encoding.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace drx {

namespace tokenizer_detail {

template <class C>
bool isBlank(C c)
{
    return c == ' ' || c == '\t';
}

template <class S>
S trim(const S& text)
{
    size_t first = 0;
    size_t last = text.size();
    // Both loops stop where first and last meet, so a text of blanks gives an empty string.
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Resolves backslash escapes; a final lone backslash stands for nothing.
template <class S>
S unescape(const S& text, size_t begin, size_t end)
{
    S out;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the escaped character and stays within the range, which may end before the
        // text does.
        if (++i >= end)
            break;
        // Only r and n have a special meaning; another character stands for itself, so an escaped
        // comma becomes a comma.
        out += text[i] == 'r' ? '\r' : (text[i] == 'n' ? '\n' : text[i]);
    }
    return out;
}

template <class C>
C lowerAscii(C c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c;
}

} // namespace tokenizer_detail

template <class S = std::string, class C = char>
class DRXTokenizer {
public:
    class iterator {
    public:
        void GetValue(S& value) const
        {
            // Trimming comes after unescaping, so the space stored for an empty item reads as an
            // empty string, and escaped blanks at the edges go too.
            value = tokenizer_detail::trim(tokenizer_detail::unescape(*m_pText, m_nStart, m_nEnd));
        }
        // Splits at the first equals sign after unescaping; an item without one is all name.
        // Blanks before the sign stay in the name: "a = 1" gives "a " and "1".
        void GetToken(S& name, S& value) const
        {
            S all;
            GetValue(all);
            size_t eq = all.find('=');
            if (eq == S::npos) {
                name = all;
                value.clear();
            } else {
                name = all.substr(0, eq);
                value = tokenizer_detail::trim(all.substr(eq + 1));
            }
        }
        iterator& operator++()
        {
            // Steps over the separator, except after the last item, where the start becomes the
            // text size and so equals end(). Advancing further leaves it there.
            m_nStart = m_nEnd < m_nTextEnd ? m_nEnd + 1 : m_nTextEnd;
            m_nEnd = ItemEnd(*m_pText, m_nStart, m_separator);
            return *this;
        }
        // Compares offsets alone, so both iterators must belong to the same text.
        bool operator==(const iterator& other) const { return m_nStart == other.m_nStart; }
        bool operator!=(const iterator& other) const { return m_nStart != other.m_nStart; }
        // The item's raw text, escapes unresolved.
        S Raw() const { return m_pText->substr(m_nStart, m_nEnd - m_nStart); }

    private:
        friend class DRXTokenizer;
        // Keeps a pointer to the text and its size at this moment; the text must outlive the
        // iterator and stay unchanged.
        iterator(const S* text, size_t start, C separator)
            : m_pText(text), m_nTextEnd(text->size()), m_nStart(start),
              m_nEnd(ItemEnd(*text, start, separator)), m_separator(separator)
        {
        }
        const S* m_pText;
        size_t m_nTextEnd;
        size_t m_nStart;
        size_t m_nEnd;
        C m_separator;
    };

    // An empty text stays empty and has no items, since begin and end coincide at 0.
    explicit DRXTokenizer(const S& text = S()) : m_text(text) { _Normalize(CountEmptyItems()); }
    explicit DRXTokenizer(const C* text) : DRXTokenizer(S(text ? text : "")) {}

    iterator begin() const { return iterator(&m_text, 0, ','); }
    iterator end() const { return iterator(&m_text, m_text.size(), ','); }
    const S& GetText() const { return m_text; }

    // The item must not be null, nor point into this list's own text, which grows during the loop.
    void push_back(const C* item)
    {
        m_bCounted = false;
        if (!m_text.empty())
            m_text += ',';
        // The space gives the item a start offset before the end of the text; it reads back as an
        // empty value.
        if (!*item) {
            m_text += ' ';
            return;
        }
        for (; *item; ++item) {
            C c = *item;
            if (c == '\\' || c == ',')
                m_text += '\\';
            // Line ends become a backslash and a letter, so the stored list stays on one line.
            if (c == '\n') {
                m_text += "\\n";
            } else if (c == '\r') {
                m_text += "\\r";
            } else {
                m_text += c;
            }
        }
    }
    // The equals sign is not escaped, so a name that contains one is split too early when read
    // back.
    void push_back(const S& name, const S& value) { push_back((name + "=" + value).c_str()); }
    void push_back(const S& name, int number) { push_back(name, S(std::to_string(number))); }
    void push_back(const S& name, unsigned int number) { push_back(name, S(std::to_string(number))); }

    bool get(const C* name, S& value) const
    {
        size_t length = std::strlen(name);
        for (iterator it = begin(); it != end(); ++it) {
            S raw = it.Raw();
            // Keeps the reads of raw[i] below inside the item.
            if (raw.size() < length)
                continue;
            bool match = true;
            for (size_t i = 0; i < length && match; ++i)
                match = tokenizer_detail::lowerAscii(raw[i]) == tokenizer_detail::lowerAscii(name[i]);
            if (!match)
                continue;
            size_t eq = raw.find('=');
            S text = eq == S::npos ? S() : tokenizer_detail::trim(raw.substr(eq + 1));
            value = tokenizer_detail::unescape(text, 0, text.size());
            return true;
        }
        return false;
    }
    bool get(const C* name, int& value) const
    {
        S text;
        if (!get(name, text))
            return false;
        // The result true means that the item exists, not that it is a number; text without
        // leading digits gives 0.
        value = std::atoi(text.c_str());
        return true;
    }
    bool get(const C* name, unsigned int& value) const
    {
        S text;
        if (!get(name, text))
            return false;
        // A sign is not accepted: "12ab" gives 12 and "-5" gives 0.
        value = LeadingDigits(text);
        return true;
    }
    bool get(const C* name, double& value) const
    {
        S text;
        if (!get(name, text))
            return false;
        // The decimal point strtod expects follows the program's LC_NUMERIC locale.
        value = std::strtod(text.c_str(), nullptr);
        return true;
    }
    bool get(int index, S& value) const
    {
        if (index < 0)
            return false;
        iterator it = begin();
        // Items have no index, so each call walks from the start; running into the end means the
        // index is too large, and value stays as it was.
        for (int i = 0; i < index && it != end(); ++i)
            ++it;
        if (it == end())
            return false;
        it.GetValue(value);
        return true;
    }
    bool get(int index, unsigned int& value) const
    {
        S text;
        if (!get(index, text))
            return false;
        value = LeadingDigits(text);
        return true;
    }

    // Both iterators must come from the current text, with first not behind last, as their offsets
    // are subtracted.
    void erase(iterator first, iterator last)
    {
        int count = GetTokenCount();
        // Both comparisons must precede the erase, which moves the end.
        bool lastIsEnd = last == end();
        bool firstIsBegin = first == begin();
        m_text.erase(first.m_nStart, last.m_nStart - first.m_nStart);
        // Erasing up to the end leaves the comma in front of first: "a,b,c" without b and c
        // becomes "a," and then "a". In the middle, the comma behind the erased items goes with
        // them.
        if (count >= 2 && lastIsEnd && !firstIsBegin && !m_text.empty() && m_text.back() == ',')
            m_text.pop_back();
        m_bCounted = false;
    }

    int GetTokenCount()
    {
        // Counting walks the whole text, so the result is kept until push_back or erase clears the
        // flag.
        if (!m_bCounted) {
            m_nCount = 0;
            for (iterator it = begin(); it != end(); ++it)
                ++m_nCount;
            m_bCounted = true;
        }
        return m_nCount;
    }

    // Splits at the unescaped separator, resolving escapes but keeping blanks.
    // Two separators in a row give an empty piece; a final one gives none.
    static void SplitLine(const S& text, std::vector<S>& pieces, C separator)
    {
        // The text is not normalised here, so a final separator puts the start at the text size
        // and ends the loop: "a;b;" gives two pieces, where the free SplitLine gives three.
        for (iterator it(&text, 0, separator); it.m_nStart != text.size(); ++it)
            pieces.push_back(tokenizer_detail::unescape(text, it.m_nStart, it.m_nEnd));
    }

private:
    static size_t ItemEnd(const S& text, size_t start, C separator)
    {
        // Assumes that start is not itself escaped. In a\,b,c the comma at 2 is skipped and 4 is
        // returned; after two backslashes a comma does separate.
        bool escaped = false;
        for (size_t i = start; i < text.size(); ++i) {
            if (escaped)
                escaped = false;
            else if (text[i] == '\\')
                escaped = true;
            else if (text[i] == separator)
                return i;
        }
        return text.size();
    }

    static unsigned int LeadingDigits(const S& text)
    {
        unsigned int value = 0;
        // Stops at the first character that is no digit; an empty text gives 0.
        for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + static_cast<unsigned int>(text[i] - '0');
        return value;
    }

    // Counts the empty items and, given out, writes the text with a single
    // space in each of them, so that items and unescaped commas always match up.
    int ScanEmptyItems(S* out) const
    {
        int count = 0;
        bool escaped = false;
        // True while nothing has followed the last comma. A blank counts as content, so
        // normalising a second time changes nothing. For example ",a," has two empty items and
        // becomes " ,a, ".
        bool atStart = true;
        for (C c : m_text) {
            if (escaped) {
                escaped = false;
                atStart = false;
            } else if (c == '\\') {
                escaped = true;
                atStart = false;
            } else if (c == ',') {
                if (atStart) {
                    ++count;
                    if (out)
                        *out += ' ';
                }
                atStart = true;
            } else {
                atStart = false;
            }
            if (out)
                *out += c;
        }
        // The last item has no comma behind it and is checked here; an empty text is left out
        // because it has no items at all.
        if (!m_text.empty() && atStart) {
            ++count;
            if (out)
                *out += ' ';
        }
        return count;
    }

    int CountEmptyItems() const { return ScanEmptyItems(nullptr); }

    void _Normalize(int emptyItems)
    {
        // Counting first avoids copying a text that needs no change, and gives the exact size to
        // reserve, one character for each empty item.
        if (emptyItems == 0)
            return;
        S out;
        out.reserve(m_text.size() + static_cast<size_t>(emptyItems));
        ScanEmptyItems(&out);
        m_text.swap(out);
    }

    S m_text;
    int m_nCount = 0;
    bool m_bCounted = false;
};

// Splits the text at the unescaped separator; n separators give n + 1 pieces.
// Appends to pieces.
template <class S, class C>
void SplitLine(const S& text, std::vector<S>& pieces, C separator)
{
    S current;
    bool escaped = false;
    for (C c : text) {
        if (escaped) {
            current += c == 'r' ? '\r' : (c == 'n' ? '\n' : c);
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == separator) {
            pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Always adds the last piece, so an empty text gives one empty piece. A lone backslash at the
    // end adds nothing.
    pieces.push_back(current);
}

} // namespace drx
