// Telling a misspelt name from an unrelated one, for diagnostics that suggest what was meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when written is a slip of the keyboard away from meant: the same letters in another case,
// or, ignoring case, at most one edit (two for names longer than four bytes, none for names of one
// or two) where an edit
// inserts, deletes or changes a byte or swaps two neighbours.
bool looksLike(std::string_view written, std::string_view meant);

// The candidate that written most looks like, or an empty text when none does.
std::string nearestName(std::string_view written, const std::vector<std::string_view>& candidates);
