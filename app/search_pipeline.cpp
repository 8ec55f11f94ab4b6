#include "app/search_pipeline.h"

#include <utility>
#include <vector>

#include "app/page_charset.h"
#include "net/web_fetch.h"
#include "text/codepage.h"

namespace velk {

const char SearchHost[] = VELK_SEARCH_HOST;

namespace {

class RegexMatcher final : public SearchSteps::Matcher {
 public:
  RegexObject regex;
};

// The search's reads over `page`: RegexObject::Create with `pattern`, then
// groups 1, 2 and 4 of every match, each row handed to `sink`. `reserve`
// is told the number of rows before the first is read.
template <typename Reserve, typename Sink>
SearchOutcome ReadRows(const Text& pattern, RegexObject& regex, Text page,
                       Reserve reserve, Sink sink) {
  // The page moves into the object, which keeps it as its subject.
  if (!regex.Create(pattern, std::move(page), /*caseSensitive=*/false,
                    /*multiline=*/true, /*global=*/true,
                    /*replaceQuotePlaceholder=*/true)) {
    return SearchOutcome::EngineFailed;
  }
  int count = regex.MatchCount();
  if (count <= 0) return SearchOutcome::NothingFound;
  reserve(count);
  ResultRow row;
  for (int i = 1; i <= count; ++i) {
    row.name = regex.SubmatchText(i, 1);
    row.size = regex.SubmatchText(i, 2);
    row.link = regex.SubmatchText(i, 4);
    sink(row);
  }
  return SearchOutcome::RowsFound;
}

// Rows gathered in a list that is sized once for all of them.
SearchOutcome ReadRowsInto(const Text& pattern, RegexObject& regex,
                           const Text& page, std::vector<ResultRow>& rows) {
  return ReadRows(
      pattern, regex, page,
      [&rows](int count) {
        rows.reserve(rows.size() + static_cast<size_t>(count));
      },
      [&rows](ResultRow& row) { rows.push_back(std::move(row)); });
}

}  // namespace

SearchPipeline::SearchPipeline(Text host, Text rowPattern)
    : host_(std::move(host)), rowPattern_(std::move(rowPattern)) {}

std::unique_ptr<SearchSteps::Matcher> SearchPipeline::NewMatcher() {
  return std::make_unique<RegexMatcher>();
}

Text SearchPipeline::BuildSearchUrl(const Text& keyword) {
  return ConcatText(host_, "/search/", keyword, "/");
}

Text SearchPipeline::FetchSearchPage(const Text& url) {
  FetchRequest request;
  request.url = url;
  FetchResult result;
  Bytes body = WebFetch(request, result);
  // Moved in, so that the page takes over the body's bytes instead of
  // copying a large page.
  return PageText(std::move(body), result.bodyConverted, result.rawHeaders);
}

SearchOutcome SearchPipeline::ExtractRows(Matcher& matcher, const Text& page,
                                          std::vector<ResultRow>& rows) {
  return ReadRowsInto(rowPattern_, static_cast<RegexMatcher&>(matcher).regex,
                      page, rows);
}

SearchOutcome SearchPipeline::ExtractRowsTo(Matcher& matcher, Text page,
                                            const RowSink& sink) {
  return ExtractRowsWith(rowPattern_, static_cast<RegexMatcher&>(matcher).regex,
                         std::move(page), sink);
}

SearchOutcome SearchPipeline::ExtractRows(RegexObject& regex, const Text& page,
                                          std::vector<ResultRow>& rows) {
  return ReadRowsInto(RowPattern, regex, page, rows);
}

SearchOutcome SearchPipeline::ExtractRowsWith(const Text& pattern,
                                              RegexObject& regex, Text page,
                                              const RowSink& sink) {
  return ReadRows(
      pattern, regex, std::move(page), [](int) {}, sink);
}

Text PageText(Bytes body, bool convertedByFetch, const Text& rawHeaders) {
  // Converting a 936 text "from UTF-8" would turn its Chinese characters
  // into "?" (or into other characters, where its bytes happen to be
  // UTF-8) and cut it short.
  if (convertedByFetch) return BytesToText(std::move(body));
  switch (DeclaredPageCharset(rawHeaders, body)) {
    case PageCharset::kUtf8:
      // Sized by its own UTF-8 decoding, so an ill-formed sequence costs
      // one character, never the rest of the page.
      return BytesToText(Utf8BytesToGbk(body));
    case PageCharset::kGbk:
      return BytesToText(std::move(body));
    case PageCharset::kNone:
      break;
  }
  Text page = BytesToText(std::move(body));
  if (IsWellFormedUtf8(page, /*truncatedEndAllowed=*/true)) {
    page = Utf8TextToGbk(page);
  }
  return page;
}

}  // namespace velk
