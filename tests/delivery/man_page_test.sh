#!/usr/bin/env bash
# The man page renders without a warning, without hyphenation, in plain
# ASCII like the program, in a UTF-8 locale too; its header names the
# version CMake builds.
set -euo pipefail
page=$1
version=$2
command -v groff >/dev/null && command -v man >/dev/null || { echo "groff or man is missing: skipped"; exit 77; }
if LC_ALL=C grep -n -P '[^\x00-\x7F]' "$page"; then echo "the source is not plain ASCII"; exit 1; fi
header=$(sed -n 's/^\.TH KONWERTER 1 "[^"]*" "\([^"]*\)".*/\1/p' "$page")
[ "$header" = "konwerter $version" ] || { echo "the header names '$header', not 'konwerter $version'"; exit 1; }
warnings=$(LC_ALL=C.UTF-8 groff -man -ww -Tutf8 -z "$page" 2>&1)
if [ -n "$warnings" ]; then echo "groff warns: $warnings"; exit 1; fi
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1)
if LC_ALL=C grep -n -P '[^\x00-\x7F]' <<<"$rendered"; then echo "the rendered page is not plain ASCII"; exit 1; fi
# A word broken at the end of a line leaves a hyphen there.
if grep -nE '[a-z]-$' <<<"$rendered"; then echo "a word is hyphenated"; exit 1; fi
for section in NAZWA SKLADNIA OPIS MENU "KLAWISZE EDYTORA WIERSZA" PLIKI "KOD WYJSCIA"; do
  grep -q "^$section" <<<"$rendered" || { echo "no section $section"; exit 1; }
done
for word in tabela.txt tabela2.txt "Runtime error" Ctrl+Y konwerter-dbgsym addr2line; do
  grep -q -F "$word" <<<"$rendered" || { echo "does not mention $word"; exit 1; }
done
