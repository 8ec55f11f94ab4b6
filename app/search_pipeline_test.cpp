// The window-free search: URL, page and rows, against the bundled demo site
// and the real web fetch, code page conversion and regular expressions.
#include "app/search_pipeline.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/demo_site.h"
#include "platform/inet/testing/http_server.h"
#include "text/codepage.h"

namespace velk {
namespace {

class SearchPipelineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = new loopback::DemoSite; }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(site_->ok()); }

  // The whole search for `keyword` as the window runs it.
  static SearchOutcome Search(SearchPipeline& pipeline, const Text& keyword,
                              std::vector<ResultRow>& rows) {
    std::unique_ptr<SearchSteps::Matcher> matcher = pipeline.NewMatcher();
    Text page = pipeline.FetchSearchPage(pipeline.BuildSearchUrl(keyword));
    return pipeline.ExtractRows(*matcher, page, rows);
  }

  static loopback::DemoSite* site_;
};

loopback::DemoSite* SearchPipelineTest::site_ = nullptr;

TEST(BuildSearchUrlTest, JoinsHostPathAndTheKeywordAsTyped) {
  struct Case {
    const char* name;
    const char* keyword;
    const char* url;
  };
  const Case kCases[] = {
      {"code", "ABC-123", "srv.example/search/ABC-123/"},
      {"empty keyword", "", "srv.example/search//"},
      {"spaces kept", " a b ", "srv.example/search/ a b /"},
      {"936 bytes kept", "\xD6\xD0", "srv.example/search/\xD6\xD0/"},  // 中
      {"percent not decoded", "%41", "srv.example/search/%41/"},
  };
  SearchPipeline pipeline("srv.example");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pipeline.BuildSearchUrl(c.keyword), Text(c.url));
  }
  // By default the build's search host.
  EXPECT_EQ(SearchPipeline().BuildSearchUrl("X"),
            ConcatText(SearchHost, "/search/X/"));
}

TEST_F(SearchPipelineTest, DemoPagesGiveTheirRowsWithChineseNamesIntact) {
  struct Case {
    const char* name;
    const char* code;
    SearchOutcome outcome;
    std::vector<ResultRow> first;  // the first rows, in page order
    size_t count;
  };
  const Case kCases[] = {
      {"UTF-8 page, charset in its first 500 bytes",
       "ABC-123",
       SearchOutcome::RowsFound,
       {{"ABC-123 \xD1\xDD\xCA\xBE\xD3\xB0\xC6\xAC \xB5\xDA\xD2\xBB\xBC\xAF",
         "1.2 GB",
         "magnet:?xt=urn:btih:02f6c5f2f9b3d49882865620098e10c121d50cf7"
         "&dn=ABC-123"}},  // ABC-123 演示影片 第一集
       3},
      {"native 936 page",
       "GBK-936",
       SearchOutcome::RowsFound,
       {{"GBK-936 \xB1\xBE\xB5\xD8\xB1\xE0\xC2\xEB\xD2\xB3 \xC9\xCF\xBC\xAF",
         "2.4 GB", ""},  // GBK-936 本地编码页 上集
        {"GBK-936 \xB1\xBE\xB5\xD8\xB1\xE0\xC2\xEB\xD2\xB3 \xCF\xC2\xBC\xAF",
         "2.1 GB", ""}},  // GBK-936 本地编码页 下集
       2},
      {"UTF-8 page the fetch does not recognise; names keep their entities",
       "ENT-001",
       SearchOutcome::RowsFound,
       {{"ENT-001 &amp; \xC5\xF3\xD3\xD1 &lt;\xB5\xBC\xD1\xDD\xBC\xF4\xBC\xAD"
         "\xB0\xE6&gt;",
         "1.0 GB", ""},  // ENT-001 &amp; 朋友 &lt;导演剪辑版&gt;
        {"ENT-001 &quot;\xCC\xD8\xB1\xF0\xC6\xAA&quot; &#20013;&#25991;",
         "700 MB", ""}},  // ENT-001 &quot;特别篇&quot; &#20013;&#25991;
       2},
      {"page without rows", "NONE-000", SearchOutcome::NothingFound, {}, 0},
      {"unknown code", "ZZZ-999", SearchOutcome::NothingFound, {}, 0},
  };
  SearchPipeline pipeline(Text(site_->HostPort()));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<ResultRow> rows;
    EXPECT_EQ(Search(pipeline, c.code, rows), c.outcome);
    ASSERT_EQ(rows.size(), c.count);
    for (size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(rows[i].name, c.first[i].name);
      EXPECT_EQ(rows[i].size, c.first[i].size);
      if (!c.first[i].link.empty()) {
        EXPECT_EQ(rows[i].link, c.first[i].link);
      }
    }
    for (const ResultRow& row : rows) {
      EXPECT_EQ(FindText(row.name, "?", std::nullopt, false), -1) << row.name;
      EXPECT_EQ(FindText(row.link, "magnet:?xt=urn:btih:", std::nullopt, false),
                1);
    }
  }
}

TEST_F(SearchPipelineTest, ConvertingEveryPageAgainWouldBreakTheNames) {
  // The step the pipeline leaves out for a 936 text: converting it "from
  // UTF-8" once more. Both the page the fetch converted and the native
  // 936 page would lose their Chinese names to question marks.
  SearchPipeline pipeline(Text(site_->HostPort()));
  for (const char* code : {"ABC-123", "GBK-936"}) {
    SCOPED_TRACE(code);
    Text page = pipeline.FetchSearchPage(pipeline.BuildSearchUrl(code));
    Text again = Utf8TextToGbk(page);
    EXPECT_NE(again, page);
    EXPECT_LT(again.length(), page.length());
    RegexObject regex;
    std::vector<ResultRow> rows;
    ASSERT_EQ(SearchPipeline::ExtractRows(regex, again, rows),
              SearchOutcome::RowsFound);
    EXPECT_NE(FindText(rows[0].name, "?", std::nullopt, false), -1);
  }
}

TEST_F(SearchPipelineTest, LargePageGivesEveryRowInOrder) {
  SearchPipeline pipeline(Text(site_->HostPort()));
  std::vector<ResultRow> rows;
  ASSERT_EQ(Search(pipeline, "BIG-4000", rows), SearchOutcome::RowsFound);
  ASSERT_EQ(rows.size(), 4000u);
  EXPECT_EQ(rows.back().link,
            Text("magnet:?xt=urn:btih:7cebedf100b082c686caabd6b165517491291254"
                 "&dn=BIG-4000-4000"));
  for (size_t i = 0; i < rows.size(); ++i) {
    // "第<n>部" ends every name: 第 is D5 DA... in 936, so look for the
    // number before 部 (B2 BF).
    Text tail = ConcatText(NumberToText(static_cast<int>(i) + 1), "\xB2\xBF");
    ASSERT_EQ(TextRight(rows[i].name, tail.length()), tail) << i;
  }
}

TEST_F(SearchPipelineTest, UnreachableSiteFindsNothing) {
  const loopback::RefusingPort refusing;
  SearchPipeline pipeline{Text(refusing.HostPort())};
  EXPECT_EQ(pipeline.FetchSearchPage(pipeline.BuildSearchUrl("ABC-123")),
            Text());
  std::vector<ResultRow> rows;
  EXPECT_EQ(Search(pipeline, "ABC-123", rows), SearchOutcome::NothingFound);
  EXPECT_TRUE(rows.empty());
}

TEST(ExtractRowsTest, ReadsGroupsOneTwoAndFourOfEveryRowAsThePageHasThem) {
  const Text page(
      "<table>\n"
      // Tags in another case still match: case is ignored.
      "<TR><TD CLASS=\"name\">a &amp; b</td><td class=\"size\">1 GB</td>"
      "<td>GROUP3</td><a>Detail</a><a href=\"magnet:?xt=1\" title=\"m\">\n"
      // A line feed inside a row: \".\" does not cross it, so no match.
      "<tr><td class=\"name\">broken\n</td><td class=\"size\">2 GB</td>"
      "<td>x</td><a>Detail</a><a href=\"magnet:?xt=2\" title=\"m\">\n"
      "<tr><td class=\"name\"><b>bold</b></td><td class=\"size\">3 GB<i></td>"
      "<a>Detail</a><a href=\"magnet:?xt=3\" title=\"m\">\n"
      "</table>\n");
  RegexObject regex;
  std::vector<ResultRow> rows;
  ASSERT_EQ(SearchPipeline::ExtractRows(regex, page, rows),
            SearchOutcome::RowsFound);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (ResultRow{"a &amp; b", "1 GB", "magnet:?xt=1"}));
  // Markup in a cell stays; the size stops at the next "<".
  EXPECT_EQ(rows[1], (ResultRow{"<b>bold</b>", "3 GB", "magnet:?xt=3"}));
  for (const ResultRow& row : rows) {
    EXPECT_EQ(FindText(ConcatText(row.name, row.size, row.link), "GROUP3",
                       std::nullopt, false),
              -1);
  }
}

TEST(ExtractRowsTest, EmptyPageFindsNothingAndARejectedPatternFails) {
  RegexObject regex;
  std::vector<ResultRow> rows;
  EXPECT_EQ(SearchPipeline::ExtractRows(regex, Text(), rows),
            SearchOutcome::NothingFound);
  EXPECT_TRUE(rows.empty());

  // No page makes the row pattern fail on this engine; a pattern the engine
  // rejects shows the failure path through the real engine.
  SearchPipeline broken("srv.example", "<tr>(unbalanced");
  std::unique_ptr<SearchSteps::Matcher> matcher = broken.NewMatcher();
  EXPECT_EQ(broken.ExtractRows(*matcher, "<tr>(unbalanced", rows),
            SearchOutcome::EngineFailed);
  EXPECT_TRUE(rows.empty());
}

// The form the window uses: each row handed over as it is read. The sink
// sees the same rows as the collecting form, in page order, and is never
// called when nothing is found or the pattern fails.
TEST(ExtractRowsTest, HandsEachRowOverAsItIsReadAndOnlyForRowsFound) {
  const Text page(
      "<tr><td class=\"name\">one</td><td class=\"size\">1 GB</td>"
      "<a>Detail</a><a href=\"magnet:?xt=1\" title=\"m\">\n"
      "<tr><td class=\"name\">two</td><td class=\"size\">2 GB</td>"
      "<a>Detail</a><a href=\"magnet:?xt=2\" title=\"m\">\n");
  SearchPipeline pipeline("srv.example");
  std::vector<ResultRow> collected;
  {
    std::unique_ptr<SearchSteps::Matcher> matcher = pipeline.NewMatcher();
    ASSERT_EQ(pipeline.ExtractRows(*matcher, page, collected),
              SearchOutcome::RowsFound);
  }
  std::vector<ResultRow> handed;
  auto sink = [&handed](ResultRow& row) { handed.push_back(row); };
  {
    std::unique_ptr<SearchSteps::Matcher> matcher = pipeline.NewMatcher();
    ASSERT_EQ(pipeline.ExtractRowsTo(*matcher, page, sink),
              SearchOutcome::RowsFound);
  }
  EXPECT_EQ(handed, collected);
  EXPECT_EQ(handed, (std::vector<ResultRow>{{"one", "1 GB", "magnet:?xt=1"},
                                            {"two", "2 GB", "magnet:?xt=2"}}));

  handed.clear();
  std::unique_ptr<SearchSteps::Matcher> matcher = pipeline.NewMatcher();
  EXPECT_EQ(pipeline.ExtractRowsTo(*matcher, Text("<tr>no rows"), sink),
            SearchOutcome::NothingFound);
  SearchPipeline broken("srv.example", "<tr>(unbalanced");
  std::unique_ptr<SearchSteps::Matcher> brokenMatcher = broken.NewMatcher();
  EXPECT_EQ(broken.ExtractRowsTo(*brokenMatcher, page, sink),
            SearchOutcome::EngineFailed);
  EXPECT_TRUE(handed.empty());
}

TEST(PageTextTest, ReadsEachPageAsItDeclaresItself) {
  struct Case {
    const char* name;
    std::string body;
    bool convertedByFetch;
    const char* headers;
    std::string text;
  };
  const char* const plain = "HTTP/1.1 200 OK\r\n\r\n";
  const char* const gbkHeader =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n\r\n";
  const char* const utf8Header =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n";
  const std::string metaUtf8 = "<meta charset=\"utf-8\">";
  const Case kCases[] = {
      // The fetch converted it already: never again, whatever it declares.
      {"converted by the fetch", "<p>\xD6\xD0</p>", true, utf8Header,
       "<p>\xD6\xD0</p>"},  // 中
      // A page that says <meta charset="utf-8"> (which the fetch misses)
      // with one character cut short: that one becomes "?", the rest is
      // read as UTF-8.
      {"meta utf-8 with a truncated character",
       metaUtf8 + "<td>\xE4\xB8\xAD\xE6\x96</td><td>\xE4\xB8\xAD</td>", false,
       plain, metaUtf8 + "<td>\xD6\xD0?</td><td>\xD6\xD0</td>"},  // 中? 中
      // A native 936 page declaring gbk whose Chinese happens to be valid
      // UTF-8 (一小学) stays as it is.
      {"gbk page whose bytes read as UTF-8",
       "<td>\xD2\xBB\xD0\xA1\xD1\xA7</td>", false, gbkHeader,
       "<td>\xD2\xBB\xD0\xA1\xD1\xA7</td>"},
      {"meta gb2312", "<meta charset=gb2312><td>\xD2\xBB</td>", false, plain,
       "<meta charset=gb2312><td>\xD2\xBB</td>"},
      {"header utf-8 the fetch missed, ill-formed in the middle",
       "<td>\xE4\xB8\xAD\xFF\xE4\xB8\xAD</td>", false, utf8Header,
       "<td>\xD6\xD0?\xD6\xD0</td>"},
      // A page that declares UTF-8 but is 936 keeps its length and rows:
      // its names are lost, not the rest of the page.
      {"utf-8 declared, 936 sent", "<td>\xD6\xD0</td><td>x</td>", false,
       utf8Header, "<td>?\?</td><td>x</td>"},
      // Nothing declared: the bytes decide.
      {"undeclared, well-formed UTF-8", "<td>\xE4\xB8\xAD</td>", false, plain,
       "<td>\xD6\xD0</td>"},
      {"undeclared, cut short at the end", "<td>\xE4\xB8\xAD</td>\xE4\xB8",
       false, plain, "<td>\xD6\xD0</td>?"},
      {"undeclared 936", "<td>\xD6\xD0\xCE\xC4</td>", false, plain,
       "<td>\xD6\xD0\xCE\xC4</td>"},  // 中文
      {"undeclared ascii", "<td>ABC-123</td>", false, plain,
       "<td>ABC-123</td>"},
      {"empty body", "", false, plain, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PageText(Bytes(c.body), c.convertedByFetch, c.headers),
              Text(c.text));
  }
}

TEST(PageTextTest, FetchedPagesAreReadByWhatTheyDeclare) {
  // The pages through the real fetch: the pipeline learns from it whether
  // it converted the body and what the response declared.
  struct Case {
    const char* name;
    const char* head;
    const char* top;    // what comes before the row
    const char* sent;   // the name cell as sent
    const char* shown;  // and as the row must show it
  };
  const Case kCases[] = {
      {"meta utf-8, one character cut short", "HTTP/1.1 200 OK",
       "<meta charset=\"utf-8\">", "\xE4\xB8\xAD\xE6\x96 \xE4\xB8\xAD",
       "\xD6\xD0? \xD6\xD0"},  // 中? 中
      {"gbk page whose bytes read as UTF-8",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk", "",
       "\xD2\xBB\xD0\xA1\xD1\xA7", "\xD2\xBB\xD0\xA1\xD1\xA7"},  // 一小学
      {"charset=utf-8, converted by the fetch alone",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8", "",
       "\xE4\xB8\xAD", "\xD6\xD0"},  // 中
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    loopback::TestHttpServer server;
    ASSERT_TRUE(server.ok());
    server.Enqueue(loopback::Respond(
        c.head, std::string(c.top) + "<tr><td class=\"name\">" + c.sent +
                    "</td><td class=\"size\">1 GB</td><td><a>Detail</a>"
                    "<a href=\"magnet:?xt=1\" title=\"m\">"));
    SearchPipeline pipeline(Text(server.HostPort()));
    std::vector<ResultRow> rows;
    std::unique_ptr<SearchSteps::Matcher> matcher = pipeline.NewMatcher();
    Text page = pipeline.FetchSearchPage(pipeline.BuildSearchUrl("X"));
    ASSERT_EQ(pipeline.ExtractRows(*matcher, page, rows),
              SearchOutcome::RowsFound);
    EXPECT_EQ(rows[0].name, Text(c.shown));
  }
}

}  // namespace
}  // namespace velk
