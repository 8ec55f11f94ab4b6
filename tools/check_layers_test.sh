#!/usr/bin/env bash
# Plants one include at a time into a copy of the source folders and checks
# that tools/check-layers.sh fails on each stray one, naming its file and
# line, and passes on the allowed ones and on the tree as it is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
check="$here/check-layers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for dir in app net regex text platform; do
  cp -r "$repo/$dir" "$scratch/$dir"
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$check" "$scratch" >/dev/null || fail "the tree as it is does not pass"

# file | include line | expected: stray or allowed
plants=(
  "text/text.cpp|#include <unicode/ucnv.h>|stray"
  "net/url.cpp|#include <curl/curl.h>|stray"
  "net/cookies.cpp|#  include   <curl/easy.h>|stray"
  "regex/regex_object.cpp|#include <re2/re2.h>|stray"
  "app/main_window.h|#include <QWidget>|stray"
  "app/search_pipeline.cpp|#include \"pcre2.h\"|stray"
  "app/main_window.cpp|#include <QtCore/qglobal.h>|stray"
  "text/codepage.cpp|#include <windows.h>|stray"
  "platform/shell/shell.cpp|#include <QProcess>|stray"
  "platform/codepage/codepage.cpp|#include <curl/curl.h>|stray"
  "platform/inet/inet.cpp|#include <unicode/ustring.h>|stray"
  "platform/toolkit/recording_toolkit.cpp|#include <QWidget>|stray"
  "platform/automation/automation.cpp|#include <openssl/ssl.h>|stray"
  "platform/automation/regexp_class.cpp|#include <re2/re2.h>|stray"
  "platform/regexp/matcher.cpp|#include <pcre2.h>|allowed"
  "platform/codepage/codepage.cpp|#include <unicode/ucnv.h>|allowed"
  "platform/inet/inet.cpp|#include <curl/curl.h>|allowed"
  "platform/toolkit/qt/qt_toolkit.cpp|#include <QWidget>|allowed"
  "platform/shell/shell.cpp|#include <windows.h>|allowed"
  "text/text.cpp|#include <string_view>|allowed"
)

for row in "${plants[@]}"; do
  IFS='|' read -r file include expected <<<"$row"
  target="$scratch/$file"
  [ -f "$target" ] || { fail "no file $file to plant into"; continue; }
  cp "$target" "$target.orig"
  # The include goes after the file's first line, as a real one would.
  { head -n 1 "$target.orig"; echo "$include"; tail -n +2 "$target.orig"; } >"$target"
  if output=$("$check" "$scratch" 2>&1); then
    [ "$expected" = allowed ] || fail "$include in $file passed the check"
  else
    if [ "$expected" = stray ]; then
      grep -q "^$file:2: " <<<"$output" ||
        fail "$include in $file failed without naming $file:2: $output"
    else
      fail "$include in $file was refused: $output"
    fi
  fi
  mv "$target.orig" "$target"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures of ${#plants[@]} plants misjudged"
  exit 1
fi
echo "check-layers: all ${#plants[@]} planted includes judged right"
