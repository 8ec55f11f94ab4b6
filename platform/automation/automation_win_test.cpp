// COM objects held by the automation service on Windows: each holder owns
// exactly one counted reference of the object's IDispatch.
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <oleauto.h>

#include "platform/automation/automation.h"

namespace velk::platform {
namespace {

// The object's reference count, read through one AddRef/Release pair.
ULONG References(const ObjectRef& object) {
  auto* dispatch = reinterpret_cast<IDispatch*>(object.get());
  dispatch->AddRef();
  return dispatch->Release();
}

TEST(ComHolderTest, HoldersCountReferences) {
  ASSERT_TRUE(AutomationInitialize());
  {
    ObjectRef first;
    ASSERT_TRUE(CreateObjectByProgId(u"VBScript.RegExp", first));
    const ULONG alone = References(first);
    {
      ObjectRef copy = first;
      EXPECT_EQ(References(first), alone + 1);
      ObjectRef assigned;
      assigned = copy;
      EXPECT_EQ(References(first), alone + 2);
      ObjectRef moved = std::move(assigned);
      EXPECT_EQ(References(first), alone + 2);
      copy.Reset();
      EXPECT_TRUE(copy.IsEmpty());
      EXPECT_EQ(References(first), alone + 1);
    }
    EXPECT_EQ(References(first), alone);
    // A collection keeps working after the engine that made it is released.
    ASSERT_TRUE(PutProperty(first, u"Pattern", Variant::FromText(u"b")));
    const Variant subject = Variant::FromText(u"abc");
    Variant matches;
    ASSERT_TRUE(CallMethod(first, u"Execute", std::span(&subject, 1), matches));
    first.Reset();
    Variant count;
    ASSERT_TRUE(GetProperty(matches.object, u"Count", {}, count));
    EXPECT_EQ(count.integer, 1);
  }
  AutomationUninitialize();
}

}  // namespace
}  // namespace velk::platform
