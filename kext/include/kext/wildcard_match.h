#pragma once

// Whole-text match of a pattern where '*' is any run (also none, also '/') and '?' exactly one
// character; no escapes, case-sensitive. One left-to-right pass that backtracks only to the
// last '*', so no pattern makes it slow.
bool FastWildCompare(const char* pattern, const char* text);
