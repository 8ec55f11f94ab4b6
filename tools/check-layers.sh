#!/usr/bin/env bash
# Fails when a source file includes a library header outside the one place
# that may: the wall between the program's own code and the platform.
#
#   - app/, net/, regex/ and text/ include no header of Qt, curl, ICU, RE2,
#     PCRE2, OpenSSL or Windows: they reach those only through a platform
#     service;
#   - each platform service includes only its own library (table below);
#     Windows headers are open to every service, whose Windows backend sits
#     beside its Linux one.
#
# The build cannot enforce this by itself: ICU, curl, RE2 and PCRE2 headers
# lie on the default include path, and a PRIVATE link of a static library
# still reaches the executable, so a stray include would compile and link.
#
# Usage: tools/check-layers.sh [root]   (default: this repository)
# Reads every .h, .cc and .cpp file under the checked folders of root,
# tracked or not; prints each offending include as file:line and exits 1.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

folders=()
for dir in app net regex text platform; do
  [ -d "$dir" ] && folders+=("$dir")
done
[ ${#folders[@]} -gt 0 ] || { echo "check-layers: no source folders in $root"; exit 1; }

find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cc' -o -name '*.cpp' \) |
  sort | xargs awk '
    # The library a header belongs to, or "" for any other header.
    function library_of(h) {
      if (h ~ /^Qt[A-Za-z0-9]*\// || h ~ /^Q[A-Za-z0-9]+$/ ||
          h ~ /^q[a-z0-9_]*\.h$/) return "Qt"
      if (h ~ /^curl\//) return "curl"
      if (h ~ /^unicode\//) return "ICU"
      if (h ~ /^re2\//) return "RE2"
      if (h ~ /^pcre2/) return "PCRE2"
      if (h ~ /^openssl\//) return "OpenSSL"
      if (h ~ /^([Ww]indows|[Ww]in[a-z]*|ole[a-z0-9]*|oaidl|objbase|combaseapi|unknwn|shellapi|shlobj|shlwapi|commctrl|mlang|dispex|activscp)\.h$/)
        return "Windows"
      return ""
    }
    # The libraries a file may include, by its folder. Windows headers are
    # open to every service, whose Windows backend sits beside its Linux one.
    function allowed_for(f) {
      if (f ~ /^platform\/codepage\//) return " ICU Windows "
      if (f ~ /^platform\/inet\//) return " curl OpenSSL Windows "
      # The regular expression engine, in a folder of its own beside the
      # automation service, which reaches it only through its interface.
      if (f ~ /^platform\/regexp\//) return " RE2 PCRE2 Windows "
      if (f ~ /^platform\/toolkit\/qt\//) return " Qt Windows "
      if (f ~ /^platform\//) return " Windows "
      return " "
    }
    FNR == 1 { ++checked }
    /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
      h = $0
      sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", h)
      sub(/[>"].*$/, "", h)
      library = library_of(h)
      if (library != "" && index(allowed_for(FILENAME), " " library " ") == 0) {
        printf "%s:%d: includes <%s> (%s), which this folder may not\n",
          FILENAME, FNR, h, library
        bad = 1
      }
    }
    END {
      if (bad) {
        print "check-layers: library headers outside their layer" \
          " (see docs/ARCHITECTURE.md)"
        exit 1
      }
      print "check-layers: " checked " files keep to their layer"
    }'
