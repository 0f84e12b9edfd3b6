#!/usr/bin/env bash
# The English man page and its Polish translation render without a warning,
# without hyphenation, in plain ASCII like the program, in a UTF-8 locale
# too; mandoc's lint finds nothing in them (a date it can read, no line
# over 80 bytes); their headers name the version CMake builds; and they tell
# the same facts: section by section the same paragraphs and the same
# numbers, so a change made to one page alone shows.
set -euo pipefail
version=$1
english=$2
polish=$3
for tool in groff man mandoc; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: skipped"; exit 77; }
done

# check_page PAGE TITLE SECTION... WORD...: the words after the sections'
# "--" are those the rendered page must mention.
check_page() {
  local page=$1 title=$2 header warnings rendered item in_words=
  shift 2
  if LC_ALL=C grep -n -P '[^\x00-\x7F]' "$page"; then echo "$page: the source is not plain ASCII"; exit 1; fi
  header=$(sed -n 's/^\.TH KONWERTER 1 "[^"]*" "\([^"]*\)" "\([^"]*\)"$/\1|\2/p' "$page")
  [ "$header" = "konwerter $version|$title" ] ||
    { echo "$page: the header names '$header', not 'konwerter $version|$title'"; exit 1; }
  warnings=$(mandoc -Tlint "$page" 2>&1 || true)
  [ -z "$warnings" ] || { echo "$page: mandoc -Tlint says: $warnings"; exit 1; }
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -Tutf8 -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$page: groff warns: $warnings"; exit 1; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page: man warns: $warnings"; exit 1; }
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1)
  if LC_ALL=C grep -n -P '[^\x00-\x7F]' <<<"$rendered"; then echo "$page: the rendered page is not plain ASCII"; exit 1; fi
  # A word broken at the end of a line leaves a hyphen there.
  if grep -nE '[a-z]-$' <<<"$rendered"; then echo "$page: a word is hyphenated"; exit 1; fi
  for item in "$@"; do
    if [ "$item" = -- ]; then
      in_words=1
    elif [ -z "$in_words" ]; then
      grep -q "^$item\$" <<<"$rendered" || { echo "$page: no section $item"; exit 1; }
    else
      grep -q -F -- "$item" <<<"$rendered" || { echo "$page: does not mention $item"; exit 1; }
    fi
  done
}
words=(-- tabela.txt tabela2.txt "Runtime error" Ctrl+Y konwerter-dbgsym addr2line)
check_page "$english" "User Commands" NAME SYNOPSIS DESCRIPTION MENU "LINE EDITOR KEYS" FILES "EXIT STATUS" \
  "${words[@]}"
check_page "$polish" "Polecenia uzytkownika" NAZWA SKLADNIA OPIS MENU "KLAWISZE EDYTORA WIERSZA" PLIKI \
  "KOD WYJSCIA" "${words[@]}"

# The facts a translation keeps: for each section in turn, its paragraphs
# (each .SH, .TP, .PP) and, sorted, every number it names. Comments and the
# header, whose title is in each page's language, are left out.
facts() {
  sed -e '/^\.\\"/d' -e '/^\.TH /d' "$1" | awk '
    /^\.(SH|TP|PP)/ { print substr($1, 2); next }
    { line = $0; while (match(line, /[0-9]+/)) { print "  " substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH) } }' |
    awk '/^  / { numbers[++n] = $0; next } { flush(); print } END { flush() }
      function flush(  i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && numbers[j - 1] > numbers[j]; j--) {
          t = numbers[j]; numbers[j] = numbers[j - 1]; numbers[j - 1] = t
        }
        for (i = 1; i <= n; i++) print numbers[i]
        n = 0
      }'
}
if ! difference=$(diff <(facts "$english") <(facts "$polish")); then
  echo "the pages differ in their paragraphs or numbers (< $english, > $polish):"
  echo "$difference"
  exit 1
fi
