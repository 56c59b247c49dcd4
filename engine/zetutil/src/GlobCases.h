// The wildcard self-test: the library checks these at load, the tests run them too.
#pragma once

namespace zetutil {

// One row of wildcard self-test data: the first three fields are the arguments of
// GlobWildMatchUTF8 in order, and match is the exact result TestGlob compares with, aborting the
// process on a difference.
struct GlobCase {
  const char* text;
  const char* pattern;
  int utf8;
  int match;
};

inline constexpr GlobCase kGlobCases[] = {
    {"AAABBBCCCDDD.ZZZ", "a?ab?bc?cd?d.z?z", 1, 1},
    {"A\xC3\x91o.2011", "a\xC3\xB1o.20??", 1, 1},
    {"A\xF1o.2011", "a\xF1o.20??", 1, 1},
    {"A\xD1O.2011", "a\xF1o.20??", 1, 0},
    {"aaabbbcccddd.zzz", "a?ab?bc?cd?d.z?z", 0, 1},
    {"aaabbbcccddd.zzz", "a*ab*bc*cd*d.z*z", 0, 1},
    {"aaabbbcccddd.zzz", "*ab*bc*cd*d.z*z", 0, 1},
    {"aaabbbcccddd.zzz", "*ab*bccd*d.z*z", 0, 0},
    {"aaabbbcccddd.zzz", "??ab*bc*cd*d.z*z", 0, 1},
    {"aaabbbcccddd.zzz", "a*b*b*d.z*z", 0, 1},
    {"aaabbbcccddd.zzz", "a??b*ddd.zzz", 0, 1},
    {"aaabbbcccddd.zzz", "a*b?b*d.zzz", 0, 1},
    {"aaabbbcccddd.zzz", "a??b*ddd.*", 0, 1},
    {"aaabbbcccddd.zzz", "a??b*daa.zzz", 0, 0},
    {"aaabbbcccddd.zzz", "aaaxxx", 0, 0},
    {"aaabbbcccddd.zzz", "a*.?*", 0, 1},
    {"aaabbbcccddd.z", "a*.??*", 0, 0},
};

}  // namespace zetutil
