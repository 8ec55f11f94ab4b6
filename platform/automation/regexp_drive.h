// One run of "VBScript.RegExp" through the automation service, the way a
// caller drives it: initialise, create the engine, put the options and the
// pattern by name, Execute, read every match and group, and optionally
// Replace.
#ifndef VELK_PLATFORM_AUTOMATION_REGEXP_DRIVE_H_
#define VELK_PLATFORM_AUTOMATION_REGEXP_DRIVE_H_

#include <optional>
#include <string>
#include <vector>

namespace velk::platform {

struct DrivenMatch {
  int firstIndex = 0;
  int length = 0;
  std::u16string value;
  std::vector<std::optional<std::u16string>> groups;  // nullopt: no part
};

struct DrivenRun {
  bool executed = false;
  std::vector<DrivenMatch> matches;
  bool replaced = false;
  std::u16string replacement;
};

// Runs `pattern` over `subject` once through a fresh "VBScript.RegExp" and
// reads back everything the engine reports: every match with its groups,
// and the Replace result when `replacement` is given. `flags` holds any of
// 'i' (IgnoreCase), 'm' (Multiline), 'g' (Global). The one way the tests,
// the probe and the fuzz target drive the class.
DrivenRun DriveRegExp(const std::string& flags, const std::u16string& pattern,
                      const std::u16string& subject,
                      const std::optional<std::u16string>& replacement);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_AUTOMATION_REGEXP_DRIVE_H_
