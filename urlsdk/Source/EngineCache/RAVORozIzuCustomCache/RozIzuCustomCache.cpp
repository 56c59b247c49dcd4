/*
 * Keeps the custom category lists in a map from normalised URL or domain to category ids and
 * rules, and looks URLs up in it. ProcessUrlLine splits a list line into command, argument and ids
 * and sends it to Insert or Delete, which change the map they are given, not the installed one.
 * Install makes a map current, and Find takes the current map and collects matching entries and
 * rules from it. The five rule sets lie in the same map under fixed names, so a map has to come
 * from CreateNewCache before expression lines can be applied to it.
 */
#include "RozIzuCustomCache.h"

#include "Settings.h"
#include "drx/Format.h"
#include "drx/Trace.h"
#include "drx/UrlParser.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <list>
#include <unistd.h>

namespace RAVOSDK {

// Keys of the five shared rule sets. CreateNewCache inserts an entry for each,
// GetRulesByCommandArg picks one for a list line and FindInRules runs them; a new set has to be
// added in all three places.
const char* const CRozIzuCustomCache::DOMAIN_RULES = "DOMAIN_RULES_ENTRY_KEY";
const char* const CRozIzuCustomCache::QUERY_RULES = "QUERY_RULES_ENTRY_KEY";
const char* const CRozIzuCustomCache::HOST_RULES = "HOST_RULES_ENTRY_KEY";
const char* const CRozIzuCustomCache::PATH_RULES = "PATH_RULES_ENTRY_KEY";
const char* const CRozIzuCustomCache::FULL_URL_RULES = "FULL_URL_RULES_ENTRY_KEY";

namespace {

constexpr const char* kFile = "RozIzuCustomCache.cpp";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Fields split at tabs; a run of tabs separates like one, and a tab inside
// double quotes belongs to its field.
std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        // Skipping every blank here means a field always starts with a visible character, so an
        // empty column cannot be expressed: two tabs in a row still lead straight to the next
        // value.
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::string field;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"')
                quoted = !quoted;
            else if (c == '\t' && !quoted)
                break;
            // Quotes only switch the meaning of a tab; they stay in the field as written. With a
            // quote left open, the field runs to the end of the line.
            field += c;
        }
        fields.push_back(Trim(field));
    }
    return fields;
}

// Lines come as read, possibly with their line end.
std::string WithoutLineEnd(const std::string& line)
{
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
    return line.substr(0, end);
}

// Category counts are passed as 16 bits, so a longer list is cut to its first 65535 ids instead of
// wrapping to a small number.
uint16_t Count16(const std::vector<uint16_t>& ids)
{
    return static_cast<uint16_t>(std::min<size_t>(ids.size(), UINT16_MAX));
}

// Throws CPCREException for an expression PCRE does not accept. The callers that take list text
// catch it and turn it into an error message.
CRefCount<CPCRERuleAct> MakeRule(const std::string& expression, const std::vector<uint16_t>& ids)
{
    return CRefCount<CPCRERuleAct>(
        new CPCRECatRuleAct(eCatRule, expression.c_str(), static_cast<int>(ids.size()), ids.data(), nullptr));
}

void MergeInto(CPCRERuleAct& rule, const std::vector<uint16_t>& ids)
{
    const uint16_t* have = nullptr;
    uint16_t count = 0;
    rule.GetCategories(have, count);
    // The union is built in a vector of its own, so the rule's old ids are no longer read once
    // SetCategories replaces them.
    std::vector<uint16_t> merged = CRozIzuCustomCache::MergeCategories(have, count, ids.data(), Count16(ids));
    rule.SetCategories(merged.data(), Count16(merged));
}

// Adds the rule to the set, or its ids to the rule of the same expression.
void AddOrMerge(CUrlCatRules& rules, const CRefCount<CPCRERuleAct>& rule, const std::vector<uint16_t>& ids)
{
    if (CRefCount<CPCRERuleAct> existing = rules.GetRuleInstance()->FindRule(rule))
        MergeInto(*existing, ids);
    else
        rules.GetRuleInstance()->AddRule(rule);
}

// Null for a null entry and for a plain URL entry, so callers can pass a lookup result straight
// in.
CUrlCatRules* RulesOf(CUrlCatParent* entry)
{
    return entry && entry->HaveRules() ? dynamic_cast<CUrlCatRules*>(entry) : nullptr;
}

} // namespace

CRozIzuCustomCache::CRozIzuCustomCache(uint32_t capacity, TldSource tldSource)
    : m_nCapacity(capacity), m_tldSource(std::move(tldSource))
{
}

void CRozIzuCustomCache::Init(const CSettings& settings)
{
    const CRozIzuSettings& rozIzu = settings.m_rozIzu;
    m_nMaxSubDomainSegments = static_cast<int32_t>(rozIzu.m_nCustomCategoriesMaxSubDomainSegments);
    m_nMaxSubPathSegments = static_cast<int32_t>(rozIzu.m_nCustomCategoriesMaxSubPathSegments);
    m_nInheritanceMode = static_cast<int32_t>(rozIzu.m_nCustomCategoriesInheritanceMode);
    m_sDebugDumpFileName = rozIzu.m_sCustomCategoriesDebugCacheDumpFileName;
    // The parts are joined without a separator, so m_sTempDir has to end in a slash itself.
    m_sDataFolder = settings.m_sTempDir + "vxeng_ccpd" + "/";
    // Starts with a map that holds only the empty rule sets, so lookups find no category until a
    // filled map is installed.
    Install(CreateNewCache(m_nCapacity));
}

// Replaces the whole map at once. A Find already running holds its own reference to the earlier
// map and finishes on that one.
void CRozIzuCustomCache::Install(const CRefCount<CustomMap>& map)
{
    m_current.Set(map);
}

// The map gets at least one bucket. The rule sets are created here, empty, because
// GetRulesByCommandArg only looks them up and fails an expression line when its set is absent.
CRefCount<CRozIzuCustomCache::CustomMap> CRozIzuCustomCache::CreateNewCache(uint32_t buckets) const
{
    CRefCount<CustomMap> map(new CustomMap(buckets == 0 ? 1 : buckets));
    for (const char* name : {DOMAIN_RULES, QUERY_RULES, HOST_RULES, PATH_RULES, FULL_URL_RULES})
        map->insert(new CUrlCatParentWithRules(name, nullptr, 0, 0u, false, false));
    return map;
}

// Throws drx::CUrlException for text that is no URL. The suffix service is fetched anew for each
// call, so a replaced one takes effect with the next line; without a source the parser gets a null
// service.
CRefCount<CRozIzuUrlParser> CRozIzuCustomCache::Parse(const std::string& text) const
{
    CRefCount<CEffectiveTldService> tld = m_tldSource ? m_tldSource() : CRefCount<CEffectiveTldService>();
    return CRefCount<CRozIzuUrlParser>(new CRozIzuUrlParser(text, tld.get(), false, {}));
}

// Applies one list line to the map. True means applied or nothing to do, as for a comment; false
// comes with a message in error that quotes the line.
bool CRozIzuCustomCache::ProcessUrlLine(CustomMap& map, const std::string& line, bool local, std::string& error)
{
    if (!line.empty() && line[0] == '#')
        return true;
    // A match at position 0 means that the line starts with its line end, so it is blank and
    // counts as done.
    if (line.rfind("\n", 0) == 0 || line.rfind("\r\n", 0) == 0)
        return true;
    std::string text = WithoutLineEnd(line);
    std::vector<std::string> fields = SplitFields(text);
    // The line comes from a downloaded list: it is traced only escaped.
    const std::string shown = DrxTraceSafe(text);
    DrxTrace("[%s:%d] [CRozIzuCustomCache::ProcessUrlLine()] Processing line: [%s]", kFile, __LINE__,
             shown.c_str());
    if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) {
        DrxTrace("CRozIzuCustomCache::ProcessUrlLine(): cannot process line: [%s]", shown.c_str());
        error = drx::DRXSPrintf("Failed to process line [%s]. Illegal format.", text.c_str());
        return false;
    }
    char command = 0;
    char type = 0;
    char arg = 0;
    std::string reason;
    if (!ParseCmdToken(fields[0], command, type, arg, reason)) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::ProcessUrlLine()] Failed to parse line [%s]. %s", kFile, __LINE__,
                 shown.c_str(), reason.c_str());
        error = drx::DRXSPrintf("Failed to parse line [%s]. %s", text.c_str(), reason.c_str());
        return false;
    }
    std::vector<uint16_t> ids;
    // A missing third field is read as an empty id list, which is legal and means something
    // different for each command, as seen below.
    if (!ParseCatToken(fields.size() > 2 ? fields[2] : std::string(), ids, local, reason)) {
        error = drx::DRXSPrintf("Failed to parse line [%s]. %s", text.c_str(), reason.c_str());
        return false;
    }
    // An insert without ids gets DEFAULT_CATEGORY. A delete passes the empty list on, because
    // there it stands for all ids valid for this kind of list (see IdsToRemove).
    bool applied = false;
    if (command == 'i')
        applied = Insert(map, fields[1], type, arg, ids.empty() ? std::vector<uint16_t>{DEFAULT_CATEGORY} : ids, error);
    else
        applied = Delete(map, fields[1], type, arg, ids, local, error);
    if (!applied) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::ProcessUrlLine()] Cannot process line: [%s]. %s", kFile, __LINE__,
                 shown.c_str(), error.c_str());
        // Wraps the reason the step left in error; the new text is complete before it is assigned,
        // so reading error in the same statement works.
        error = drx::DRXSPrintf("Cannot process line: [%s]. %s", text.c_str(), error.c_str());
        return false;
    }
    DrxTrace("[%s:%d] [CRozIzuCustomCache::ProcessUrlLine()] Successfully processed line [%s]", kFile, __LINE__,
             shown.c_str());
    return true;
}

// Reads one to three characters: command, type and argument. "a" gives i, u and no argument; "reh"
// gives d, e and h. The outputs are zeroed first and set only when the whole token is legal.
bool CRozIzuCustomCache::ParseCmdToken(const std::string& field, char& command, char& type, char& arg,
                                       std::string& error)
{
    command = type = arg = 0;
    if (field.empty() || field.size() > 3) {
        error = "Command string must be 1,2 or 3 character length";
        return false;
    }
    char c = field[0];
    if (c != 'a' && c != 'd' && c != 'i' && c != 'r') {
        error = drx::DRXSPrintf("Illegal command character [%c]", c);
        return false;
    }
    // A command on its own works on a URL, so "i" and "iu" mean the same.
    char t = field.size() >= 2 ? field[1] : 'u';
    if (t != 'u' && t != 'e') {
        error = drx::DRXSPrintf("Illegal type character [%c]", t);
        return false;
    }
    if (t == 'u' && field.size() == 3) {
        error = drx::DRXSPrintf("No argument character allowed when working with URLs (type = %c)", t);
        return false;
    }
    if (t == 'e' && field.size() == 2) {
        error = drx::DRXSPrintf("Argument character must be provided when working with expression (type = %c)", t);
        return false;
    }
    char a = field.size() == 3 ? field[2] : 0;
    // A type e has exactly three characters by now, so a is a real character and not the 0 used
    // for a missing one.
    if (t == 'e' && std::string("dfhpqs").find(a) == std::string::npos) {
        error = drx::DRXSPrintf("Illegal argument character [%c]\t", a);
        return false;
    }
    // "a" and "r" are second spellings of "i" and "d"; folding them here leaves callers just two
    // commands to tell apart.
    command = c == 'a' ? 'i' : c == 'r' ? 'd' : c;
    type = t;
    arg = a;
    return true;
}

// Turns a comma-separated field into ids. An empty field succeeds with no ids, but one bad piece
// fails the whole field, so a line is not applied with part of its ids.
bool CRozIzuCustomCache::ParseCatToken(const std::string& field, std::vector<uint16_t>& ids, bool local,
                                       std::string& error)
{
    std::vector<std::string> pieces;
    if (!field.empty()) {
        std::string piece;
        for (size_t i = 0; i < field.size(); ++i) {
            // A comma after a backslash does not split. The piece keeps both characters, and its
            // number ends at the backslash: "12\,34" is one piece that reads as 12.
            if (field[i] == ',' && (i == 0 || field[i - 1] != '\\')) {
                pieces.push_back(piece);
                piece.clear();
            } else {
                piece += field[i];
            }
        }
        pieces.push_back(piece);
    }
    ids.clear();
    for (const std::string& raw : pieces) {
        std::string piece = Trim(raw);
        uint32_t value = 0;
        for (char c : piece) {
            if (c < '0' || c > '9')
                break;
            value = value * 10u + static_cast<uint32_t>(c - '0');
        }
        uint16_t id = static_cast<uint16_t>(value);
        // Zero is what a piece without leading digits gives. It is only passed over here; the
        // count check after the loop turns it into a failure.
        if (id == 0)
            continue;
        if (!ValidateCategory(id, local)) {
            error = drx::DRXSPrintf("Failed to parse categories [%s], illegal category ID [%d]", field.c_str(),
                                    static_cast<int>(value));
            return false;
        }
        ids.push_back(id);
    }
    // "12,x" and "12," both make two pieces but one id, and so fail here.
    if (ids.size() < pieces.size()) {
        error = drx::DRXSPrintf("Failed to parse categories [%s]", field.c_str());
        DrxTrace("CRozIzuCustomCache::Insert() Failed to parse categories [%s]", field.c_str());
        return false;
    }
    return true;
}

// Null for a letter without a shared set. That includes "s", whose rules belong to a domain entry,
// so Insert and Delete handle it before they call this.
CUrlCatRules* CRozIzuCustomCache::GetRulesByCommandArg(CustomMap& map, char arg)
{
    const char* name = arg == 'd'   ? DOMAIN_RULES
                       : arg == 'f' ? FULL_URL_RULES
                       : arg == 'h' ? HOST_RULES
                       : arg == 'p' ? PATH_RULES
                       : arg == 'q' ? QUERY_RULES
                                    : nullptr;
    CUrlCatRules* rules = name ? RulesOf(map.lookup(name)) : nullptr;
    if (!rules)
        DrxTrace("[%s:%d] [CRozIzuCustomCache::GetRulesByUrlPartKey()] No rules found for cArg=%c.", kFile, __LINE__,
                 arg);
    return rules;
}

bool CRozIzuCustomCache::Insert(CustomMap& map, const std::string& arg, char type, char argChar,
                                const std::vector<uint16_t>& ids, std::string& error)
{
    if (type == 'u') {
        // With no ids the default goes in first; the call below then finds the entry and merges an
        // empty list into it, which leaves the default in place.
        if (ids.empty())
            InsertUrl(map, arg, {DEFAULT_CATEGORY});
        if (InsertUrl(map, arg, ids))
            return true;
        // InsertUrl only says that it failed, so the reason is worked out from the map's size, and
        // a full map is named first.
        error = map.GetCount() >= m_nCapacity ? std::string("Cache reached its maximum size.")
                                              : drx::DRXSPrintf("Illegal URL [%s].", arg.c_str());
        return false;
    }
    if (argChar == 's')
        return InsertDomainWithExpression(map, arg, ids, error);
    CUrlCatRules* rules = GetRulesByCommandArg(map, argChar);
    if (!rules) {
        error = drx::DRXSPrintf("Internal error %s:%d.", kFile, __LINE__);
        return false;
    }
    return InsertExpression(*rules, arg, ids, error);
}

// Adds the ids under the URL's normalised form, so spellings that normalise alike share one entry.
bool CRozIzuCustomCache::InsertUrl(CustomMap& map, const std::string& url, const std::vector<uint16_t>& ids)
{
    CRefCount<CRozIzuUrlParser> parser;
    try {
        parser = Parse(url);
    } catch (const drx::CUrlException&) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::InsertUrl()] Illegal URL: [%s]", kFile, __LINE__, url.c_str());
        return false;
    }
    const std::string& key = parser->GetNormalizedUrl();
    // Looked up before the capacity check, so a known URL can still gain ids when the map is full.
    if (CUrlCatParent* entry = map.lookup(key.c_str())) {
        const uint16_t* have = nullptr;
        uint16_t count = 0;
        entry->GetCategories(have, count);
        std::vector<uint16_t> merged = MergeCategories(have, count, ids.data(), Count16(ids));
        entry->SetCategories(merged.data(), Count16(merged));
        return true;
    }
    if (map.GetCount() >= m_nCapacity) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::Insert()] Cache reached its maximum size %d, %s URL will not be "
                 "inserted",
                 kFile, __LINE__, static_cast<int>(m_nCapacity), url.c_str());
        return false;
    }
    // The new entry is handed straight to the map and no pointer to it is kept here.
    map.insert(new CUrlCatParent(key, ids.data(), Count16(ids), 0u, false, false));
    return true;
}

// The rule is built before the set is touched, so a bad expression leaves the set as it was.
bool CRozIzuCustomCache::InsertExpression(CUrlCatRules& rules, const std::string& expression,
                                          const std::vector<uint16_t>& ids, std::string& error)
{
    CRefCount<CPCRERuleAct> rule;
    try {
        rule = MakeRule(expression, ids);
    } catch (const CPCREException&) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::InsertExpression()] Regular expression not comply to PCRE [%s].", kFile,
                 __LINE__, expression.c_str());
        error = drx::DRXSPrintf("Regular expression does not comply with PCRE [%s].", expression.c_str());
        return false;
    }
    AddOrMerge(rules, rule, ids);
    return true;
}

bool CRozIzuCustomCache::InsertDomainWithExpression(CustomMap& map, const std::string& text,
                                                    const std::vector<uint16_t>& ids, std::string& error)
{
    // Only the first slash separates: "example.com/a/b" gives the domain example.com and the
    // expression "a/b".
    size_t slash = text.find('/');
    if (slash == std::string::npos) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::InsertDomainWithExpression()] Illegal format for domain/regex [%s].",
                 kFile, __LINE__, text.c_str());
        error = drx::DRXSPrintf("Illegal format for domain/regex [%s].", text.c_str());
        return false;
    }
    std::string domain = text.substr(0, slash);
    std::string expression = text.substr(slash + 1);
    bool legal = false;
    try {
        // The raw host the parser finds has to equal the whole text, so anything that is more than
        // a bare host is refused. A parse failure leaves legal false and ends in the same message.
        legal = Parse(domain)->GetRawHost() == domain;
    } catch (const drx::CUrlException&) {
    }
    if (!legal) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::InsertDomainWithExpression()] Illegal domain name [%s].", kFile,
                 __LINE__, domain.c_str());
        error = drx::DRXSPrintf("Illegal domain name [%s].", domain.c_str());
        return false;
    }
    if (expression.empty()) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::InsertDomainWithExpression()] Empty regular expression for domain "
                 "[%s].",
                 kFile, __LINE__, domain.c_str());
        error = drx::DRXSPrintf("Empty regular expression for domain [%s].", domain.c_str());
        return false;
    }
    CRefCount<CPCRERuleAct> rule;
    try {
        rule = MakeRule(expression, ids);
    } catch (const CPCREException&) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::InsertDomainWithExpression()] Regular expression not comply to PCRE "
                 "[%s].",
                 kFile, __LINE__, expression.c_str());
        error = drx::DRXSPrintf("Regular expression does not comply with PCRE [%s].", expression.c_str());
        return false;
    }
    CUrlCatParent* entry = map.lookup(domain.c_str());
    // Three cases: the domain already has rules, it exists only as a URL entry, or it is new.
    if (CUrlCatRules* rules = RulesOf(entry)) {
        AddOrMerge(*rules, rule, ids);
    } else if (entry) {
        // A URL entry of the same name becomes a domain entry keeping its ids.
        CRefCount<CUrlCatParent> withRules(new CUrlCatParentWithRules(*entry, rule));
        // The replacement is copied from the old entry before this insert. The map may let go of
        // the old one here, so entry must not be used afterwards.
        map.insert(withRules.get());
    } else {
        map.insert(new CUrlCatParentWithRules(domain, nullptr, 0, 0u, false, false));
        // Relies on a rule-carrying entry reporting HaveRules even while its set is empty;
        // otherwise RulesOf would give null here.
        RulesOf(map.lookup(domain.c_str()))->GetRuleInstance()->AddRule(rule);
    }
    return true;
}

// Named ids are returned as they are, present or not, since subtracting an absent id changes
// nothing. Without names it picks the current ids the validator accepts for this kind of list:
// from {5, 900}, if only 900 is accepted, 900 goes and 5 stays.
std::vector<uint16_t> CRozIzuCustomCache::IdsToRemove(const uint16_t* current, uint16_t count,
                                                      const std::vector<uint16_t>& named, bool local)
{
    if (!named.empty())
        return named;
    std::vector<uint16_t> own;
    for (uint16_t i = 0; i < count; ++i) {
        if (ValidateCategory(current[i], local))
            own.push_back(current[i]);
    }
    return own;
}

bool CRozIzuCustomCache::Delete(CustomMap& map, const std::string& arg, char type, char argChar,
                                const std::vector<uint16_t>& ids, bool local, std::string& error)
{
    if (type == 'u')
        return DeleteUrl(map, arg, ids, local);
    if (argChar == 's')
        return DeleteDomainWithExpression(map, arg, ids, local, error);
    CUrlCatRules* rules = GetRulesByCommandArg(map, argChar);
    if (!rules) {
        error = drx::DRXSPrintf("Internal error %s:%d.", kFile, __LINE__);
        return false;
    }
    return DeleteExpression(*rules, arg, ids, local, error);
}

// A URL that is not in the map counts as deleted, so repeating a delete line does no harm. Only an
// illegal URL fails.
bool CRozIzuCustomCache::DeleteUrl(CustomMap& map, const std::string& url, const std::vector<uint16_t>& ids,
                                   bool local)
{
    CRefCount<CRozIzuUrlParser> parser;
    try {
        parser = Parse(url);
    } catch (const drx::CUrlException&) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::DeleteUrl()] Illegal URL: [%s]", kFile, __LINE__, url.c_str());
        return false;
    }
    const std::string& key = parser->GetNormalizedUrl();
    CUrlCatParent* entry = map.lookup(key.c_str());
    if (!entry)
        return true;
    const uint16_t* have = nullptr;
    uint16_t count = 0;
    entry->GetCategories(have, count);
    std::vector<uint16_t> removed = IdsToRemove(have, count, ids, local);
    std::vector<uint16_t> left = SubtractCategories(have, count, removed.data(), Count16(removed));
    // An entry that still has rules is kept with an empty id list, because erasing it would lose
    // the rules of that domain too.
    if (left.empty() && !entry->HaveRules())
        map.erase(key.c_str());
    else
        entry->SetCategories(left.data(), Count16(left));
    return true;
}

bool CRozIzuCustomCache::DeleteExpression(CUrlCatRules& rules, const std::string& expression,
                                          const std::vector<uint16_t>& ids, bool local, std::string& error)
{
    CRefCount<CPCRERuleAct> probe;
    try {
        // The probe carries no ids; it serves only to find the stored rule with the same
        // expression.
        probe = MakeRule(expression, {});
    } catch (const CPCREException&) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::DeleteExpression()] Regular expression not comply to PCRE [%s].", kFile,
                 __LINE__, expression.c_str());
        error = drx::DRXSPrintf("Regular expression does not comply with PCRE [%s].", expression.c_str());
        return false;
    }
    CRefCount<CPCRERuleAct> rule = rules.GetRuleInstance()->FindRule(probe);
    if (!rule)
        return true;
    const uint16_t* have = nullptr;
    uint16_t count = 0;
    rule->GetCategories(have, count);
    std::vector<uint16_t> removed = IdsToRemove(have, count, ids, local);
    std::vector<uint16_t> left = SubtractCategories(have, count, removed.data(), Count16(removed));
    // A rule without ids could add no category to a match, so it is removed instead of being kept
    // empty.
    if (left.empty())
        rules.GetRuleInstance()->DeleteRule(rule);
    else
        rule->SetCategories(left.data(), Count16(left));
    return true;
}

bool CRozIzuCustomCache::DeleteDomainWithExpression(CustomMap& map, const std::string& text,
                                                    const std::vector<uint16_t>& ids, bool local, std::string& error)
{
    size_t slash = text.find('/');
    std::string domain = slash == std::string::npos ? text : text.substr(0, slash);
    std::string expression = slash == std::string::npos ? text : text.substr(slash + 1);
    bool legal = false;
    try {
        legal = Parse(domain)->GetRawHost() == domain;
    } catch (const drx::CUrlException&) {
    }
    if (!legal) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::DeleteDomainWithExpression()] Illegal domain name [%s].", kFile,
                 __LINE__, domain.c_str());
        error = drx::DRXSPrintf("Illegal domain name [%s].", domain.c_str());
        return false;
    }
    try {
        // The rule is thrown away; building it only checks the expression. Done before the lookup,
        // so a bad expression is reported even when the domain has no rules.
        MakeRule(expression, {});
    } catch (const CPCREException&) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::DeleteDomainWithExpression()] Regular expression does not comply with "
                 "PCRE [%s].",
                 kFile, __LINE__, expression.c_str());
        error = drx::DRXSPrintf("Regular expression does not comply with PCRE [%s].", expression.c_str());
        return false;
    }
    CUrlCatParent* entry = map.lookup(domain.c_str());
    CUrlCatRules* rules = RulesOf(entry);
    if (!rules)
        return true;
    if (!DeleteExpression(*rules, expression, ids, local, error))
        return false;
    // The entry goes only when both its rules and its own ids are gone. It may have started as a
    // plain URL entry, and those ids must outlive its last rule.
    if (rules->GetRuleInstance()->GetRuleCount() == 0 && entry->GetCount() == 0)
        map.erase(domain.c_str());
    return true;
}

// Sorted union without duplicates: {7, 3} and {3, 9} give {3, 7, 9}. A null pointer is fine with a
// count of 0.
std::vector<uint16_t> CRozIzuCustomCache::MergeCategories(const uint16_t* a, uint16_t na, const uint16_t* b,
                                                          uint16_t nb)
{
    std::vector<uint16_t> all(a, a + na);
    all.insert(all.end(), b, b + nb);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// Sorts its result because the input may be unsorted: InsertUrl stores the first ids of a URL in
// line order. {9, 3, 3, 7} without {7} gives {3, 9}.
std::vector<uint16_t> CRozIzuCustomCache::SubtractCategories(const uint16_t* a, uint16_t na, const uint16_t* b,
                                                             uint16_t nb)
{
    std::vector<uint16_t> left;
    for (uint16_t i = 0; i < na; ++i) {
        if (std::find(b, b + nb, a[i]) == b + nb)
            left.push_back(a[i]);
    }
    std::sort(left.begin(), left.end());
    left.erase(std::unique(left.begin(), left.end()), left.end());
    return left;
}

// Appends to entries and rules without clearing them. An illegal URL throws out of the parser
// here, unlike in the list methods, which catch it. The suffix service comes from the caller, not
// from m_tldSource.
void CRozIzuCustomCache::Find(const char* url, const CEffectiveTldService* tld, Entries& entries, Rules& rules)
{
    CRozIzuUrlParser parser(url, tld, false, {});
    CRefCount<CustomMap> map;
    m_current.Get(map);
    if (!map)
        return;
    // Mode 2 turns inheritance off: only the entry of the full normalised URL counts, and neither
    // parent paths, parent domains nor rules are tried.
    if (m_nInheritanceMode == 2) {
        if (CRefCount<CUrlCatParent> entry = map->find(parser.GetNormalizedUrl().c_str())) {
            ++m_nExactHits;
            entries.push_back(entry);
        }
        return;
    }
    FindInCache(*map, parser, entries);
    FindInRules(*map, parser, rules);
}

// Collects entries from the most specific to the least: the full URL with its query, then ever
// shorter paths on the host, then the parent domains without a path. The hit counters are updated
// on the way.
void CRozIzuCustomCache::FindInCache(CustomMap& map, const CRozIzuUrlParser& url, Entries& entries)
{
    // Keys name the port only when it is not 80, so example.com on port 8080 is sought as
    // "example.com:8080" and does not find the entry "example.com".
    std::string host = url.GetHost();
    if (url.GetPort() != 80)
        host += ":" + std::to_string(url.GetPort());
    bool exact = false;
    // Needed only with a query, because the keys built from the path below do not contain it.
    if (!url.GetRawQuery().empty()) {
        if (CRefCount<CUrlCatParent> entry = map.find(url.GetNormalizedUrl().c_str())) {
            ++m_nExactHits;
            exact = true;
            entries.push_back(entry);
        }
    }
    const std::string& path = url.GetPath();
    int32_t segments = url.GetPathTokens();
    // A limit of 99 means no limit. With a limit of 1, the path "/a/b/c" is tried as "/a" and then
    // as the host alone, not at its full depth.
    int32_t top = m_nMaxSubPathSegments == 99 ? segments : std::min(segments, m_nMaxSubPathSegments);
    for (int32_t n = top; n >= 0; --n) {
        // The path up to its (n+1)-th "/".
        size_t cut = 0;
        // For "/a/b/c", n = 2 stops at the third slash and gives "/a/b", and n = 1 gives "/a".
        // When there are too few slashes, cut reaches the end and the whole path is used. n = 0 is
        // the bare host.
        int32_t seen = 0;
        for (; cut < path.size(); ++cut) {
            if (path[cut] == '/' && ++seen == n + 1)
                break;
        }
        std::string key = host + path.substr(0, n == 0 ? 0 : cut);
        if (CRefCount<CUrlCatParent> entry = map.find(key.c_str())) {
            // The first entry found counts as the exact hit, at whatever depth it lies; later ones
            // count as inherited.
            if (!exact) {
                ++m_nExactHits;
                exact = true;
            } else {
                ++m_nInheritedHits;
            }
            entries.push_back(entry);
        }
    }
    // An IP address has no parent domains, so it gets 0 labels here and the loop below does not
    // run.
    int32_t labels = url.m_nSubDomainTokens > 0 && !url.IsIP() ? url.m_nSubDomainTokens : 0;
    // Begins one label short of the full host, which the path loop has already tried as n = 0. For
    // a.b.example.com with 2 subdomain labels, m = 1 gives b.example.com and m = 0 gives
    // example.com; a limit of 0 leaves only the latter.
    int32_t last = m_nMaxSubDomainSegments == 99 ? labels - 1 : std::min(labels - 1, m_nMaxSubDomainSegments);
    const std::string& fullHost = url.GetHost();
    for (int32_t m = last; m >= 0; --m) {
        // Drop the leftmost labels - m labels.
        size_t at = 0;
        for (int32_t dropped = 0; dropped < labels - m && at != std::string::npos; ++dropped) {
            at = fullHost.find('.', at);
            if (at != std::string::npos)
                ++at;
        }
        // The host had fewer dots than labels to drop, so there is no parent name to look up for
        // this m.
        if (at == std::string::npos)
            continue;
        std::string key = fullHost.substr(at);
        if (url.GetPort() != 80)
            key += ":" + std::to_string(url.GetPort());
        if (CRefCount<CUrlCatParent> entry = map.find(key.c_str())) {
            ++m_nInheritedHits;
            entries.push_back(entry);
        }
    }
}

// Runs the rules of the URL's own registrable domain first, then the five shared sets, each
// against its own part of the URL. The raw parts are used, so expressions see the text before
// normalisation.
void CRozIzuCustomCache::FindInRules(CustomMap& map, const CRozIzuUrlParser& url, Rules& rules)
{
    const std::string& whole = url.GetRawUrl();
    // The domain's own rules are matched against the whole URL, not just the part after the host,
    // and are sought under m_sFLD alone.
    FindUrlCatAndMatchInIt(map, url.m_sFLD, whole, rules);
    FindUrlCatAndMatchInIt(map, DOMAIN_RULES, url.m_sFLD, rules);
    FindUrlCatAndMatchInIt(map, QUERY_RULES, url.GetRawQuery(), rules);
    FindUrlCatAndMatchInIt(map, HOST_RULES, url.GetRawHost(), rules);
    FindUrlCatAndMatchInIt(map, PATH_RULES, url.GetRawPath(), rules);
    FindUrlCatAndMatchInIt(map, FULL_URL_RULES, whole, rules);
}

// Appends the matching rules of one entry and returns how many there were; an absent entry or one
// without rules gives 0. Empty text, such as a missing query, is still handed to Execute.
uint32_t CRozIzuCustomCache::FindUrlCatAndMatchInIt(CustomMap& map, const std::string& name, const std::string& text,
                                                    Rules& rules)
{
    CRefCount<CUrlCatParent> entry = map.find(name.c_str());
    CUrlCatRules* set = RulesOf(entry.get());
    if (!set)
        return 0;
    std::vector<int> matches;
    set->Execute(eCatRule, text.c_str(), static_cast<int>(text.size()), matches);
    // The indexes hold only for this set, so they are turned into rules at once, while entry still
    // keeps the set alive.
    for (int index : matches)
        rules.push_back(set->GetRule(index));
    return static_cast<uint32_t>(matches.size());
}

// Writes the current map as text into the data folder, which has to exist already. An empty name
// means that no dump is wanted.
void CRozIzuCustomCache::PrintCache(const std::string& fileName)
{
    if (fileName.empty())
        return;
    std::string path = m_sDataFolder + fileName;
    DrxTrace("[%s:%d] [CRozIzuCustomCache::PrintCache(string&)] Dumping cache to file %s", kFile, __LINE__,
             path.c_str());
    // Refuses a symbolic link at the path, so the dump cannot overwrite a file elsewhere through
    // one. An earlier dump of the same name is emptied.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        DrxTrace("[%s:%d] [CRozIzuCustomCache::PrintCache(string&)] Failed to open/create file %s", kFile, __LINE__,
                 path.c_str());
        return;
    }
    CRefCount<CustomMap> map;
    m_current.Get(map);
    std::string out;
    // These are plain pointers into the map; the reference held in map keeps the entries alive
    // while they are printed.
    std::list<CUrlCatParent*> all;
    size_t n = 0;
    if (map)
        map->GetAllCache(all, n);
    for (CUrlCatParent* entry : all) {
        // One line for each entry, with a comma after every id: key, tab, "3,7,". The rules, if
        // there are any, follow on from there.
        out += entry->GetKey() + "\t";
        const uint16_t* ids = nullptr;
        uint16_t count = 0;
        entry->GetCategories(ids, count);
        for (uint16_t i = 0; i < count; ++i)
            out += std::to_string(ids[i]) + ",";
        out += "\n";
        if (CUrlCatRules* rules = RulesOf(entry))
            out += rules->ToStringVerbose("\t");
    }
    size_t written = 0;
    // A write may take only part of the text, so the loop goes on from where the last one ended.
    while (written < out.size()) {
        ssize_t rc = ::write(fd, out.data() + written, out.size() - written);
        if (rc <= 0)
            break;
        written += static_cast<size_t>(rc);
    }
    ::close(fd);
}

} // namespace RAVOSDK
