#!/usr/bin/env bash
# The man page renders without a warning, in plain ASCII like the program.
set -euo pipefail
page=$1
warnings=$(LC_ALL=C groff -man -ww -Tutf8 "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then echo "groff warns: $warnings"; exit 1; fi
if LC_ALL=C grep -n -P '[^\x00-\x7F]' "$page"; then echo "not plain ASCII"; exit 1; fi
rendered=$(man -l "$page" 2>&1)
for section in NAZWA SKLADNIA OPIS MENU "KLAWISZE EDYTORA WIERSZA" PLIKI "KOD WYJSCIA"; do
  grep -q "^$section" <<<"$rendered" || { echo "no section $section"; exit 1; }
done
for word in tabela.txt tabela2.txt "Runtime error" Ctrl+Y; do
  grep -q -F "$word" <<<"$rendered" || { echo "does not mention $word"; exit 1; }
done
