// The dialect table of "VBScript.RegExp": patterns with their options and
// subjects, and every match (with its groups) each must give; and the
// patterns outside the dialect, which Execute refuses. Shared by the tests
// of the class on every platform and the Linux engine's own checks.
#ifndef VELK_PLATFORM_AUTOMATION_REGEXP_DIALECT_H_
#define VELK_PLATFORM_AUTOMATION_REGEXP_DIALECT_H_

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/regexp_drive.h"

namespace velk::platform::dialect {

using Groups = std::vector<std::optional<std::u16string>>;

// One expected match: where it starts, its text and its groups (nullopt:
// the group took no part).
struct Expected {
  int index;
  std::u16string value;
  Groups groups = {};

  friend bool operator==(const Expected&, const Expected&) = default;
};

// A text for failure messages: printable ASCII as it is, other units as
// \uXXXX.
std::string Show(std::u16string_view text);

void PrintTo(const Expected& match, std::ostream* out);

// A row of the dialect table: the pattern with `flags` (any of i, m, g)
// over `subject`, and every match it must give.
struct Row {
  const char* name;
  const char* flags;
  std::u16string pattern;
  std::u16string subject;
  std::vector<Expected> matches;
  // How the ECMAScript reference differs on this row; null when it agrees.
  const char* ecmaScriptDiffers = nullptr;
};

// A pattern outside the dialect: Execute fails on it.
struct Rejected {
  const char* name;
  std::u16string pattern;
  const char* ecmaScriptDiffers = nullptr;
};

const std::vector<Row>& Table();
const std::vector<Rejected>& RejectedPatterns();

// The matches of a run, checking that each Length is its text's length.
std::vector<Expected> Found(const DrivenRun& run);

}  // namespace velk::platform::dialect

#endif  // VELK_PLATFORM_AUTOMATION_REGEXP_DIALECT_H_
