/*
 * Holds the toolkit rules written once for every backend, plus the default behaviours: a
 * first-paint task runs immediately, and shared text is a fresh copy.
 */
#include "platform/toolkit/toolkit.h"

#include <algorithm>
#include <set>

namespace velk::platform {

int StoredProgressPosition(int position) {
  return std::clamp(position, 0, kMaxStoredProgress);
}

void Toolkit::RunAfterFirstPaint(std::function<void()> task) { task(); }

std::shared_ptr<const std::string> Toolkit::SharedControlText(
    ControlId control) {
  return std::make_shared<const std::string>(ControlText(control));
}

bool ControlIdsAreUnique(const WindowTable& table) {
  // Seeding the set with the window id makes a control that reuses it fail like a repeated control
  // id.
  std::set<ControlId> ids = {table.id};
  for (const ControlEntry& c : table.controls) {
    if (!ids.insert(c.id).second) return false;
  }
  return true;
}

}  // namespace velk::platform
