// The Linux automation objects count their references.
#include <gtest/gtest.h>

#include "platform/automation/automation.h"
#include "platform/automation/object.h"

namespace velk::platform {
namespace {

class AutomationObjectTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (AutomationInitializeCount() > 0) AutomationUninitialize();
  }
};

TEST_F(AutomationObjectTest, HoldersCountReferences) {
  AutomationInitialize();
  ObjectRef first;
  ASSERT_TRUE(CreateObjectByProgId(u"VBScript.RegExp", first));
  AutomationObject* raw = first.get();
  EXPECT_EQ(raw->references(), 1);
  {
    ObjectRef copy = first;
    EXPECT_EQ(copy.get(), raw);
    EXPECT_EQ(raw->references(), 2);
    ObjectRef assigned;
    assigned = copy;
    EXPECT_EQ(raw->references(), 3);
    assigned = assigned;  // self-assignment keeps the reference
    EXPECT_EQ(raw->references(), 3);
    ObjectRef moved = std::move(assigned);
    EXPECT_TRUE(assigned.IsEmpty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(raw->references(), 3);
    copy.Reset();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(raw->references(), 2);
  }
  EXPECT_EQ(raw->references(), 1);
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

}  // namespace
}  // namespace velk::platform
