// The Linux engine behind "VBScript.RegExp", checked on the dialect table
// (regexp_dialect.h) in two more ways: the matcher's two engines against
// each other, and the rows against an independent ECMAScript engine (the
// JavaScript runtime), with each known difference written beside its row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/regexp_dialect.h"
#include "platform/automation/regexp_drive.h"
#include "platform/regexp/matcher.h"

#ifndef VELK_REGEXP_REFERENCE_SCRIPT
#error "VELK_REGEXP_REFERENCE_SCRIPT must name regexp_reference.js"
#endif

namespace velk::platform {
namespace {

using dialect::Rejected;
using dialect::RejectedPatterns;
using dialect::Row;
using dialect::Table;

bool Has(const char* flags, char flag) {
  return std::string_view(flags).find(flag) != std::string_view::npos;
}

// The spans one engine of the matcher gives for a row; {-1} when the
// pattern does not compile.
std::vector<int> Spans(const char* flags, const std::u16string& pattern,
                       const std::u16string& subject,
                       regexp::EngineChoice choice) {
  auto matcher = regexp::Matcher::Compile(pattern, Has(flags, 'i'),
                                          Has(flags, 'm'), choice);
  if (matcher == nullptr) return {-1};
  std::vector<int> spans;
  matcher->Execute(subject, Has(flags, 'g'), spans);
  return spans;
}

TEST(RegExpEngines, AgreeOnTheTable) {
  // The backtracking engine runs a row first; the linear engine alone must
  // give the same spans.
  for (const Row& row : Table()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Spans(row.flags, row.pattern, row.subject,
                    regexp::EngineChoice::kHybrid),
              Spans(row.flags, row.pattern, row.subject,
                    regexp::EngineChoice::kLinearOnly));
  }
}

TEST(RegExpEngines, BothRefuseTheRejectedPatterns) {
  for (const Rejected& rejected : RejectedPatterns()) {
    SCOPED_TRACE(rejected.name);
    for (auto choice :
         {regexp::EngineChoice::kHybrid, regexp::EngineChoice::kLinearOnly}) {
      EXPECT_EQ(
          regexp::Matcher::Compile(rejected.pattern, false, false, choice),
          nullptr);
    }
  }
}

// A run in the reference script's format (see regexp_reference.js).
std::string Hex(std::u16string_view text) {
  std::string hex;
  for (char16_t unit : text) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04x", unsigned{unit});
    hex += digits;
  }
  return hex;
}

std::string Format(const DrivenRun& run) {
  if (!run.executed) return "fails";
  std::string out;
  for (const DrivenMatch& match : run.matches) {
    if (!out.empty()) out += ';';
    out += std::to_string(match.firstIndex) + ":" + Hex(match.value);
    for (const auto& group : match.groups) {
      out += ' ';
      out += group ? Hex(*group) : "-";
    }
  }
  return out;
}

// A JSON string literal of `text`, every unit outside printable ASCII
// escaped, so lone surrogates cross unchanged.
std::string JsonString(std::u16string_view text) {
  std::string json = "\"";
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
      json += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{unit});
      json += escape;
    }
  }
  return json + "\"";
}

std::string Capture(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

struct ReferenceRow {
  std::string name;
  const char* flags;
  std::u16string pattern;
  std::u16string subject;
  const char* ecmaScriptDiffers;
};

TEST(RegExpDialect, EcmaScriptReference) {
  std::string node = Capture("command -v node || command -v nodejs");
  while (!node.empty() && (node.back() == '\n' || node.back() == '\r')) {
    node.pop_back();
  }
  if (node.empty()) {
    GTEST_SKIP() << "no JavaScript runtime (nodejs) on PATH; "
                    "tools/install-deps.sh installs it";
  }
  std::vector<ReferenceRow> rows;
  for (const Row& row : Table()) {
    rows.push_back(
        {row.name, row.flags, row.pattern, row.subject, row.ecmaScriptDiffers});
  }
  for (const Rejected& rejected : RejectedPatterns()) {
    rows.push_back({rejected.name, "g", rejected.pattern, u"a",
                    rejected.ecmaScriptDiffers});
  }

  const std::filesystem::path input =
      std::filesystem::temp_directory_path() /
      ("velk_regexp_reference_" + std::to_string(getpid()) + ".json");
  {
    std::ofstream out(input);
    out << "[\n";
    for (size_t i = 0; i < rows.size(); ++i) {
      out << "[" << JsonString(rows[i].pattern) << ", \"" << rows[i].flags
          << "\", " << JsonString(rows[i].subject) << "]"
          << (i + 1 < rows.size() ? ",\n" : "\n");
    }
    out << "]\n";
  }
  const std::string output =
      Capture("'" + node + "' '" + VELK_REGEXP_REFERENCE_SCRIPT + "' '" +
              input.string() + "'");
  std::filesystem::remove(input);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), rows.size()) << output;

  for (size_t i = 0; i < rows.size(); ++i) {
    const ReferenceRow& row = rows[i];
    SCOPED_TRACE(row.name);
    const std::string ours =
        Format(DriveRegExp(row.flags, row.pattern, row.subject, std::nullopt));
    if (row.ecmaScriptDiffers == nullptr) {
      EXPECT_EQ(ours, lines[i]);
    } else {
      // A listed difference that no longer holds is a stale row.
      EXPECT_NE(ours, lines[i])
          << "listed difference: " << row.ecmaScriptDiffers;
    }
  }
}

}  // namespace
}  // namespace velk::platform
