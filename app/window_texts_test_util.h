// The texts the window must show, written out for the window's tests apart
// from the constants the window code uses: a wrong byte in one of those (a
// full-width comma in a state text, an ASCII colon in a text at creation)
// then fails the tests instead of passing them by comparison with itself.
// Code page 936 bytes, each with its characters in the comment.
#ifndef VELK_APP_WINDOW_TEXTS_TEST_UTIL_H_
#define VELK_APP_WINDOW_TEXTS_TEST_UTIL_H_

namespace velk::expected {

// VELK种子搜索器 V1.0 群号:58204619
inline constexpr char kCaption[] =
    "VELK\xD6\xD6\xD7\xD3\xCB\xD1\xCB\xF7\xC6\xF7 V1.0 \xC8\xBA\xBA\xC5:"
    "58204619";
inline constexpr char kPrompt[] =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xB7\xAC\xBA\xC5\xA3\xBA";  // 请输入番号：
inline constexpr char kSearchButton[] = "\xCB\xD1\xCB\xF7";  // 搜索
inline constexpr char kNameTitle[] = "\xC3\xFB\xB3\xC6";     // 名称
inline constexpr char kSizeTitle[] = "\xB4\xF3\xD0\xA1";     // 大小
// 磁性链接(迅雷下载&双击打开)
inline constexpr char kLinkTitle[] =
    "\xB4\xC5\xD0\xD4\xC1\xB4\xBD\xD3(\xD1\xB8\xC0\xD7\xCF\xC2\xD4\xD8&\xCB"
    "\xAB\xBB\xF7\xB4\xF2\xBF\xAA)";

// The status parts at creation, with the full-width colon.
inline constexpr char kCountAtStart[] =
    "\xCA\xFD\xC1\xBF\xA3\xBA"
    "0";  // 数量：0
inline constexpr char kStateAtStart[] = "\xD7\xB4\xCC\xAC\xA3\xBA";  // 状态：
inline constexpr char kProgressPart[] = "\xBD\xF8\xB6\xC8\xA3\xBA";  // 进度：

// What the handlers write, with the ASCII colon.
inline constexpr char kCountPrefix[] = "\xCA\xFD\xC1\xBF:";  // 数量:
inline constexpr char kStateIdle[] =
    "\xD7\xB4\xCC\xAC:\xB4\xFD\xCB\xD1\xCB\xF7";  // 状态:待搜索
inline constexpr char kStateSearching[] =
    "\xD7\xB4\xCC\xAC:\xCB\xD1\xCB\xF7\xD6\xD0";  // 状态:搜索中
inline constexpr char kStateDone[] =
    "\xD7\xB4\xCC\xAC:\xCB\xD1\xCB\xF7\xCD\xEA\xB3\xC9.";  // 状态:搜索完成.
// 状态:无资源,或者请重新搜索.
inline constexpr char kStateNothing[] =
    "\xD7\xB4\xCC\xAC:\xCE\xDE\xD7\xCA\xD4\xB4,\xBB\xF2\xD5\xDF\xC7\xEB\xD6\xD8"
    "\xD0\xC2\xCB\xD1\xCB\xF7.";
inline constexpr char kStateFailed[] =
    "\xD7\xB4\xCC\xAC:\xD1\xCF\xD6\xD8\xB4\xED\xCE\xF3";  // 状态:严重错误

}  // namespace velk::expected

#endif  // VELK_APP_WINDOW_TEXTS_TEST_UTIL_H_
