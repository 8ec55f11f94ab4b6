// Hinting as the system's font configuration sets it for each font.
//
// The configuration says two things about hinting: whether a font is
// hinted at all, and with which style. The widget library reads only the
// style (slight, on a stock desktop), so a font whose package turns its
// hinting off is hinted all the same. The window's CJK font is one: its
// package turns hinting off, and hinting it slightly put it through
// FreeType's auto-hinter, whose first glyph scans the font's whole
// character map and loads dozens of glyphs to measure it, a tenth of the
// program's start-up. With the rule below the style says what the switch
// says, and each such font is drawn as its package asks, as other desktop
// programs draw it; fonts the configuration hints keep their style.
#ifndef VELK_PLATFORM_TOOLKIT_QT_FONT_HINTING_H_
#define VELK_PLATFORM_TOOLKIT_QT_FONT_HINTING_H_

#include <fontconfig/fontconfig.h>

namespace velk::platform {

// Adds to the font configuration `config` (the current one when null) the
// rule that a font whose hinting it turns off has the hint style "none",
// after every rule it has: it then holds for whatever those rules decide.
// Reads the configuration first when it has not been read yet. False when
// the configuration did not take the rule. A second call adds the same
// rule again, which changes nothing.
bool MakeHintStyleFollowHinting(FcConfig* config = nullptr);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_QT_FONT_HINTING_H_
