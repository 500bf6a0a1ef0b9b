#!/usr/bin/env bash
# Checks the seed lists of the fuzz targets before a long run:
#   tools/fuzz/check-seeds.sh
# Every <lib>/fuzz/Fuzz<Name>.cpp must have its <Name>.seeds, and every line of a list (relative to
# the source root, as CMakeLists.txt reads it) must name a folder holding files or a file pattern
# that matches at least one file. Prints each target with the seed files it starts from; the exit
# status is 1 when a target has no seeds or a line names nothing.
set -uo pipefail
cd "$(dirname "$0")/../.."
status=0
for source in */fuzz/Fuzz*.cpp; do
  folder=${source%/fuzz/*}
  name=$(basename "$source" .cpp)
  list=$folder/fuzz/$name.seeds
  if [[ ! -f $list ]]; then
    echo "$folder $name: no seed list ($list)"
    status=1
    continue
  fi
  files=0
  while IFS= read -r line || [[ -n $line ]]; do
    [[ -z $line || $line == \#* ]] && continue
    if [[ -d $line ]]; then
      found=$(find "$line" -type f | wc -l)
      [[ $found -eq 0 ]] && { echo "$list: the folder $line holds no file"; status=1; }
    else
      found=$(compgen -G "$line" | wc -l)
      [[ $found -eq 0 ]] && { echo "$list: $line names no file"; status=1; }
    fi
    files=$((files + found))
  done < "$list"
  [[ $files -eq 0 ]] && { echo "$list: no seed file at all"; status=1; }
  printf '%s\t%s\t%d seed files\n' "$folder" "$name" "$files"
done
exit $status
