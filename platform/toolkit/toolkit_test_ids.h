// The control ids and 936 texts of the small window the toolkit tests
// build: the contract test every backend runs (toolkit_contract_test.h)
// and each backend's own tests.
#ifndef VELK_PLATFORM_TOOLKIT_TOOLKIT_TEST_IDS_H_
#define VELK_PLATFORM_TOOLKIT_TOOLKIT_TEST_IDS_H_

#include "platform/toolkit/toolkit.h"

namespace velk::platform::contract {

enum : ControlId {
  kWindow = 1,
  kLabel,
  kEdit,
  kButton,
  kList,
  kBar,
  kProgress,
  kTimer,
  kBox,
};

inline constexpr char kZhongWen[] = "\xD6\xD0\xCE\xC4";  // 中文
inline constexpr char kCount[] =
    "\xCA\xFD\xC1\xBF\xA3\xBA"
    "0";  // 数量：0

}  // namespace velk::platform::contract

#endif  // VELK_PLATFORM_TOOLKIT_TOOLKIT_TEST_IDS_H_
