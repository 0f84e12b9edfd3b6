#!/usr/bin/env bash
# Reads the #include lines of src/ and fails on an include loop between
# files or between folders, and on an include that runs back up the layers.
#
# A file's header, source and test are one unit (foo.h, foo.cpp,
# foo_test.cpp); its room is its
# folder, but the loose files of a folder that also holds sub-folders (src/,
# src/console/) are rooms of their own. A room includes only rooms on a
# lower layer, and units of its own room, without a loop; in a room that
# has layers of units (below), only units on a lower layer of it.
set -euo pipefail
cd "$(dirname "$0")/../src"

# The layers from the bottom up; rooms on one layer know nothing of each other.
layers=(
  "utf8"
  "character_set"
  "short_text"
  "convert console/io_error console/text_file console/handled_signals"
  "console/write_all"
  "console/files console/line_input"
  "console/console"
  "console/terminal"
  "screens export"
  "menu"
)

declare -A layer_of
for i in "${!layers[@]}"; do
  for room in ${layers[$i]}; do layer_of[$room]=$i; done
done

# The units of the table file writer, from the bottom up: the seam and the
# outcome, the names and the calls on a file, who may be followed and the
# temporary file, the two ways, the writer that chooses one.
unit_layers=(
  "console/files/file_calls console/files/file_writer console/files/outcome console/files/unfinished_file"
  "console/files/file_names console/files/file_steps console/files/file_attributes"
  "console/files/file_access console/files/temporary_file"
  "console/files/in_place_way console/files/new_file_way"
  "console/files/safe_file_writer"
)

declare -A unit_layer_of has_unit_layers
for i in "${!unit_layers[@]}"; do
  for unit in ${unit_layers[$i]}; do
    unit_layer_of[$unit]=$i
    has_unit_layers[$(dirname "$unit")]=1
  done
done

declare -A has_sub_folders=([.]=1)
while IFS= read -r folder; do has_sub_folders[$(dirname "$folder")]=1; done < <(find . -mindepth 2 -type d | sed 's|^\./||')

unit_of() {
  local unit=${1%.*}
  echo "${unit%_test}"
}

room_of() {
  local folder
  folder=$(dirname "$1")
  if [ -n "${has_sub_folders[$folder]+set}" ]; then unit_of "$1"; else echo "$folder"; fi
}

failed=0
fail() {
  echo "check-includes: $*" >&2
  failed=1
}

unit_edges=$(mktemp)
room_edges=$(mktemp)
trap 'rm -f "$unit_edges" "$room_edges"' EXIT

while IFS= read -r file; do
  from_room=$(room_of "$file")
  [ -n "${layer_of[$from_room]+set}" ] || fail "$file: its room $from_room stands on no layer of $0"
  if [ -n "${has_unit_layers[$from_room]+set}" ] && [ -z "${unit_layer_of[$(unit_of "$file")]+set}" ]; then
    fail "$file: its unit stands on no layer of the units of $from_room in $0"
  fi
  while IFS= read -r included; do
    [ -f "$included" ] || continue  # a system header, or test support from tests/
    to_room=$(room_of "$included")
    [ "$(unit_of "$file")" = "$(unit_of "$included")" ] && continue
    echo "$(unit_of "$file") $(unit_of "$included")" >>"$unit_edges"
    if [ "$from_room" = "$to_room" ] && [ -n "${has_unit_layers[$from_room]+set}" ]; then
      from_layer=${unit_layer_of[$(unit_of "$file")]:-}
      to_layer=${unit_layer_of[$(unit_of "$included")]:-}
      if [ -n "$from_layer" ] && [ -n "$to_layer" ] && [ "$from_layer" -le "$to_layer" ]; then
        fail "$file includes $included: a unit of $from_room may include only units on a lower layer of it"
      fi
    fi
    [ "$from_room" = "$to_room" ] && continue
    echo "$from_room $to_room" >>"$room_edges"
    from_layer=${layer_of[$from_room]:-}
    to_layer=${layer_of[$to_room]:-}
    [ -n "$from_layer" ] && [ -n "$to_layer" ] || continue
    if [ "$from_layer" -le "$to_layer" ]; then
      fail "$file includes $included: $from_room may not include $to_room, which is not on a lower layer"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

# tsort names the members of every loop it finds, a line each.
loop_in() {
  { sort -u "$1" | tsort 2>&1 >/dev/null || true; } | { grep -v 'input contains a loop' || true; } |
    sed 's/^tsort: //' | sort -u | paste -sd ' ' -
}
loop=$(loop_in "$unit_edges")
[ -z "$loop" ] || fail "an include loop between the files of: $loop"
loop=$(loop_in "$room_edges")
[ -z "$loop" ] || fail "an include loop between the folders: $loop"
exit "$failed"
