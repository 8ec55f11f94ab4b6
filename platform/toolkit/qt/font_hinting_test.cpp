// The hint style following the hinting switch: read back from real
// fontconfig configurations (the system's, with rules of the test's own
// added) for the window's CJK font, installed with the project's packages,
// whose configuration turns its hinting off.
#include "platform/toolkit/qt/font_hinting.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::platform {
namespace {

constexpr char kCjkFamily[] = "WenQuanYi Micro Hei";

// The hint style `config` sets for the font it picks for `family` at 12
// pixels, as the widget library's font matching reads it; -1 for none.
int HintStyle(FcConfig* config, const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 12);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  int style = -1;
  if (match != nullptr) {
    FcPatternGetInteger(match, FC_HINT_STYLE, 0, &style);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return style;
}

// A rule for the fonts of one family, as a font's package writes it.
std::string HintingRule(const char* family, bool hinting) {
  return std::string(
             "<?xml version=\"1.0\"?><fontconfig><match target=\"font\">"
             "<test name=\"family\"><string>") +
         family + "</string></test><edit name=\"hinting\" mode=\"assign\">" +
         (hinting ? "<bool>true</bool>" : "<bool>false</bool>") +
         "</edit></match></fontconfig>";
}

TEST(FontHintingTest, HintStyleIsNoneWhereTheConfigurationTurnsHintingOff) {
  struct Case {
    const char* what;
    std::string rule;  // added after the system's configuration
    bool follow;       // whether the rule under test is added after it
    int style;
  };
  const Case cases[] = {
      {"the system's configuration alone", "", false, FC_HINT_SLIGHT},
      {"the system's configuration", "", true, FC_HINT_NONE},
      {"hinting turned back on for the family", HintingRule(kCjkFamily, true),
       true, FC_HINT_SLIGHT},
      {"a rule for another family", HintingRule("Velk No Such Family", true),
       true, FC_HINT_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FcConfig* config = FcInitLoadConfigAndFonts();
    ASSERT_NE(config, nullptr);
    if (!c.rule.empty()) {
      ASSERT_TRUE(FcConfigParseAndLoadFromMemory(
          config, reinterpret_cast<const FcChar8*>(c.rule.c_str()), FcTrue));
    }
    if (c.follow) {
      ASSERT_TRUE(MakeHintStyleFollowHinting(config));
    }
    EXPECT_EQ(HintStyle(config, kCjkFamily), c.style);
    FcConfigDestroy(config);
  }
}

}  // namespace
}  // namespace velk::platform
