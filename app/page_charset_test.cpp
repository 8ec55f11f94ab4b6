// Reading the charset a page declares, from its Content-Type line and from
// a <meta> element near its top, as a browser reads them.
#include "app/page_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

// A response with a status line and one unrelated header but no Content-Type line, so the header
// declares nothing and only the body's <meta> can decide.
constexpr char kPlain[] = "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n";

// Header cases come first, then <meta> cases that all use kPlain, so each of them isolates one
// rule of the body scan.
TEST(DeclaredPageCharset, ReadsTheHeaderThenAMetaElement) {
  // One row of the table; `name` labels the row in a failure message.
  struct Case {
    const char* name;
    std::string headers;
    std::string body;
    // The result DeclaredPageCharset must give for these headers and this body.
    PageCharset charset;
  };
  // The 22-byte <meta charset="utf-8"> placed after these 1,000 spaces ends at byte 1,022, inside
  // the first 1,024 bytes. With 30 more spaces it starts at byte 1,030, past the limit, so that
  // case expects kNone.
  const std::string padding(1000, ' ');
  // Several rows pin down precedence: a readable header beats any meta, the last Content-Type line
  // wins, and an unreadable charset in either place falls through to the next candidate.
  const Case kCases[] = {
      // The response's Content-Type line.
      {"header utf-8",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n", "",
       PageCharset::kUtf8},
      {"header name and value in any case",
       "HTTP/1.1 200 OK\r\ncontent-TYPE: Text/HTML;CharSet=UTF8\r\n\r\n", "",
       PageCharset::kUtf8},
      {"header quoted value",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=\"GBK\"\r\n\r\n",
       "", PageCharset::kGbk},
      {"header gb2312",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\n\r\n", "",
       PageCharset::kGbk},
      {"header gb18030",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GB18030\r\n\r\n",
       "", PageCharset::kGbk},
      {"header 936",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=936\r\n\r\n", "",
       PageCharset::kGbk},
      {"header wins over the meta",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n\r\n",
       "<meta charset=\"utf-8\">", PageCharset::kGbk},
      {"the last Content-Type line counts",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n"
       "Content-Type: text/html; charset=utf-8\r\n\r\n",
       "", PageCharset::kUtf8},
      {"a charset the program cannot read leaves it to the meta",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=big5\r\n\r\n",
       "<meta charset=gbk>", PageCharset::kGbk},
      {"charset in another header line does not count",
       "HTTP/1.1 200 OK\r\nX-Note: charset=utf-8\r\n\r\n", "",
       PageCharset::kNone},
      // A <meta> element among the first 1,024 bytes.
      {"meta charset, quoted", kPlain,
       "<html><head><meta charset=\"utf-8\"></head>", PageCharset::kUtf8},
      {"meta charset, upper case, single quotes, blanks", kPlain,
       "<HTML><META  CHARSET = 'UTF-8' />", PageCharset::kUtf8},
      {"meta charset, unquoted", kPlain, "<meta charset=gbk>",
       PageCharset::kGbk},
      {"meta http-equiv with content", kPlain,
       "<meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=gb2312\">",
       PageCharset::kGbk},
      {"meta content before http-equiv", kPlain,
       "<meta content='text/html;charset=UTF-8' HTTP-EQUIV='content-type'>",
       PageCharset::kUtf8},
      {"meta content without http-equiv does not count", kPlain,
       "<meta content=\"text/html; charset=utf-8\">", PageCharset::kNone},
      {"meta utf-16 is read as utf-8", kPlain, "<meta charset=\"utf-16\">",
       PageCharset::kUtf8},
      {"an unreadable meta, then a readable one", kPlain,
       "<meta charset=\"big5\"><meta charset=\"gbk\">", PageCharset::kGbk},
      {"meta ending at byte 1,024", kPlain,
       padding + "<meta charset=\"utf-8\">" + std::string(2, ' '),
       PageCharset::kUtf8},
      {"meta beyond byte 1,024", kPlain,
       padding + std::string(30, ' ') + "<meta charset=\"utf-8\">",
       PageCharset::kNone},
      {"meta inside a comment", kPlain, "<!-- <meta charset=\"utf-8\"> -->",
       PageCharset::kNone},
      {"meta after a comment", kPlain,
       "<!--> <meta charset=\"gbk\"> <!-- x -->", PageCharset::kGbk},
      {"\"<meta\" inside another tag's attribute", kPlain,
       "<a title=\"<meta charset=utf-8>\">", PageCharset::kNone},
      {"a metadata tag is no meta", kPlain, "<metadata charset=\"utf-8\">",
       PageCharset::kNone},
      {"meta cut off by the end of the body", kPlain, "<meta charset=\"utf-8",
       PageCharset::kNone},
      {"nothing declared", kPlain, "<html><p>\xD6\xD0</p>", PageCharset::kNone},
  };
  // EXPECT_EQ rather than ASSERT_EQ, so one failing row does not hide the rows after it.
  for (const Case& c : kCases) {
    // Tags every failure inside this iteration with the row's name, since all rows share one
    // assertion.
    SCOPED_TRACE(c.name);
    // Wraps the headers as Text and the body as Bytes, the two types the function takes.
    EXPECT_EQ(DeclaredPageCharset(Text(c.headers), Bytes(c.body)), c.charset);
  }
}

}  // namespace
}  // namespace velk
