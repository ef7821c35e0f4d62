#!/usr/bin/env bash
# Brings our fixture profiles into the user's fixture library, as scripts/build-and-install.sh does
# at every install:
#   install-library.sh <our library folder> <the user's library folder> [earlier versions list]
#
# The user's library keeps a record of what we put there, ".shipped" (lines "<sha256>  <path below
# the library>", as sha256sum writes them), grown at every install. A profile of ours is then
#   - copied when the user's library has no file of that path;
#   - replaced by our new version when the user's file is one that we shipped (the record, or the
#     earlier versions list for libraries laid out before the record was kept);
#   - kept as the user has it when the user changed it (or made a file of that name): our new
#     version goes beside it as "<name> (new).dmx", once per version of ours, and the script says so.
# Files of the user's own and folders are never touched. A file is replaced whole (written beside it
# and renamed over it), so a plug-in reading the library meanwhile sees the old file or the new one.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: install-library.sh <our library folder> <the user's library folder> [earlier versions list]" >&2
  exit 2
fi
ours="${1%/}"
theirs="${2%/}"
earlier="${3:-}"
record="$theirs/.shipped"

mkdir -p "$theirs"
touch "$record"

hash_of() { sha256sum <"$1" | cut -d' ' -f1; }
# Whether the hash is a version of ours of the path (this library's record or the earlier list).
shipped_version() {  # shipped_version <hash> <path>
  grep -qxF "$1  $2" "$record" && return 0
  [ -n "$earlier" ] && [ -f "$earlier" ] && grep -qxF "$1  $2" "$earlier"
}
# Puts our file at the target: written beside it, then renamed over it.
place() {  # place <our file> <target>
  mkdir -p "$(dirname "$2")"
  local part
  part="$(dirname "$2")/.$(basename "$2").part$$"
  cp "$1" "$part"
  chmod 644 "$part"
  mv -f "$part" "$2"
}

added=0 updated=0 kept=0
recorded=()
while IFS= read -r -d '' file; do
  rel="${file#"$ours"/}"
  target="$theirs/$rel"
  new="$(hash_of "$file")"
  if [ -L "$target" ] || { [ -e "$target" ] && [ ! -f "$target" ]; }; then
    echo "  kept $rel: it is not a plain file (our version is in $file)"
    kept=$((kept + 1))
  elif [ ! -e "$target" ]; then
    place "$file" "$target"
    added=$((added + 1))
  else
    have="$(hash_of "$target")"
    if [ "$have" = "$new" ]; then
      :
    elif shipped_version "$have" "$rel"; then
      place "$file" "$target"
      echo "  updated $rel"
      updated=$((updated + 1))
    else
      kept=$((kept + 1))
      beside="${rel%.dmx} (new).dmx"
      if shipped_version "$new" "$rel"; then
        echo "  kept $rel: you changed it"
      elif [ -e "$theirs/$beside" ] && ! { [ -f "$theirs/$beside" ] && [ ! -L "$theirs/$beside" ] \
                                          && shipped_version "$(hash_of "$theirs/$beside")" "$beside"; }; then
        echo "  kept $rel: you changed it; our new version is in $file ('$beside' is yours)"
      else
        place "$file" "$theirs/$beside"
        recorded+=("$new  $beside")
        echo "  kept $rel: you changed it; our new version is beside it as '$beside'"
      fi
    fi
  fi
  recorded+=("$new  $rel")
done < <(find "$ours" -mindepth 1 -name '.*' -prune -o -type f -print0 | sort -z)

{ cat "$record"; printf '%s\n' "${recorded[@]}"; } | sort -u >"$record.part$$"
mv -f "$record.part$$" "$record"
echo "Fixture profiles: $added added, $updated updated, $kept kept as you changed them."
