#!/usr/bin/env bash
# Checks scripts/check-layers itself: each case is a small tree with one include, and the last
# case is a copy of the real src/ with one deliberate upward include added.
set -uo pipefail
script="$1"
src="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect WANT_RC FILE INCLUDE: a tree of one file holding one include.
expect() {
  local want="$1" file="$2" include="$3" tree="$work/case"
  rm -rf "$tree"
  mkdir -p "$tree/src/$(dirname "$file")"
  printf '#include "%s"\n' "$include" >"$tree/src/$file"
  local output rc
  output=$("$script" "$tree" 2>&1)
  rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL: $file including $include gave $rc, want $want: $output"
    failures=$((failures + 1))
  elif [ "$want" -eq 1 ] && ! grep -q "$file:1: includes $include" <<<"$output"; then
    echo "FAIL: the message for $file does not name the place: $output"
    failures=$((failures + 1))
  fi
}

expect 0 workbook/workbook.cpp platform/variant.h
expect 0 workbook/range.cpp textexport/csv_saver.h
expect 0 biff/xls_reader.cpp formula/tokens.h
expect 0 converter/window/main_window.cpp ui/prompts.h
expect 0 cli/main.cpp converter/sheet_converter.h
expect 0 xlsx/xml_reader.cpp xml_scanner.h
expect 1 workbook/workbook.cpp biff/xls_reader.h
expect 1 workbook/workbook.cpp xlsx/xlsx_reader.h
expect 1 workbook/workbook.cpp formula/tokens.h
expect 1 formula/tokens.cpp biff/biff_format.h
expect 1 formula/tokens.cpp xlsx/xml_reader.h
expect 1 xlsx/xlsx_reader.cpp biff/xls_blob.h
expect 1 platform/variant.cpp workbook/workbook.h
expect 1 dbf/dbf_builder.cpp textexport/csv_saver.h
expect 1 converter/sheet_converter.cpp converter/window/main_window.h
expect 1 converter/sheet_converter.cpp ui/prompts.h
expect 1 biff/xls_writer.cpp cli/commands.h

# The real tree passes, and fails once a model file includes a file reader.
cp -r "$src" "$work/real"
mkdir -p "$work/real_tree" && mv "$work/real" "$work/real_tree/src"
if ! "$script" "$work/real_tree" >/dev/null; then
  echo "FAIL: the copied tree does not pass before the change"
  failures=$((failures + 1))
fi
echo '#include "biff/xls_reader.h"' >>"$work/real_tree/src/workbook/workbook.cpp"
if "$script" "$work/real_tree" >/dev/null 2>&1; then
  echo "FAIL: an upward include in workbook/workbook.cpp passed"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "check-layers behaves on every case"
exit "$failures"
