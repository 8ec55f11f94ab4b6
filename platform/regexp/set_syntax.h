// How each matching library spells a set of units and a single unit (see
// dialect.h for the two subjects the libraries see).
#ifndef VELK_PLATFORM_REGEXP_SET_SYNTAX_H_
#define VELK_PLATFORM_REGEXP_SET_SYNTAX_H_

#include <string>

#include "platform/regexp/unit_set.h"

namespace velk::platform::regexp {

// Appends `c` as the libraries' hexadecimal escape \x{...}.
void AppendHex(std::string& out, char32_t c);

// The character the linear library sees for a unit that is not a line
// terminator: the unit itself, or for a lone surrogate its stand-in.
char32_t MappedUnit(char32_t unit);

// The linear library's form of a normalized set, as one atom over the
// mapped subject.
std::string LinearSet(const UnitSet& set);

// The backtracking library's form of a normalized set, as one atom over
// 16-bit units.
std::string BacktrackingSet(const UnitSet& set);

}  // namespace velk::platform::regexp

#endif  // VELK_PLATFORM_REGEXP_SET_SYNTAX_H_
