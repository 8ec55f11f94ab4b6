#include "platform/toolkit/qt/font_hinting.h"

namespace velk::platform {

namespace {

// Rules of the font target run once a font is picked, with what the rules
// before them set for it, the font's own package's among them.
constexpr char kHintStyleFollowsHinting[] =
    "<?xml version=\"1.0\"?>"
    "<fontconfig>"
    "<match target=\"font\">"
    "<test name=\"hinting\" compare=\"eq\"><bool>false</bool></test>"
    "<edit name=\"hintstyle\" mode=\"assign\"><const>hintnone</const></edit>"
    "</match>"
    "</fontconfig>";

}  // namespace

bool MakeHintStyleFollowHinting(FcConfig* config) {
  if (config == nullptr) config = FcConfigGetCurrent();
  if (config == nullptr) return false;
  return FcConfigParseAndLoadFromMemory(
             config, reinterpret_cast<const FcChar8*>(kHintStyleFollowsHinting),
             FcTrue) == FcTrue;
}

}  // namespace velk::platform
