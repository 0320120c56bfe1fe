#!/bin/sh
# The layering check itself: quiet on a tree whose includes point down, failing
# with the offending line on one upward include.
check=$(dirname "$0")/check_layers.sh
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_layers_test: $*" >&2; exit 1; }

mkdir -p "$tmp/src/platform" "$tmp/src/data" "$tmp/src/io" "$tmp/src/users" "$tmp/src/session" "$tmp/tools/t"
printf '#include <cstdio>\n' >"$tmp/src/platform/clock.h"
printf '#include "platform/clock.h"\n' >"$tmp/src/data/config.h"
printf '#include "data/config.h"\n#include "platform/clock.h"\n' >"$tmp/src/io/io.h"
printf '#include "io/io.h"\n#include "menus/menu.h"\n' >"$tmp/src/users/user_log.cpp"
printf '#include "users/user_log.h"\n#include "io/io.h"\n' >"$tmp/src/session/bbs.h"
printf '#include "users/user_log.h"\n#include "local.h"\n' >"$tmp/tools/t/main.cpp"
sh "$check" "$tmp" 2>"$tmp/out" || fail "a clean tree fails: $(cat "$tmp/out")"

# One upward include in each kind of place, each caught.
for case in 'src/data/config.h:io/io.h' 'src/users/user_log.cpp:session/bbs.h' \
            'src/platform/clock.h:data/config.h' 'tools/t/main.cpp:session/bbs.h' \
            'src/io/io.h:  #  include "users/user_log.h"'; do
  file=${case%%:*}
  inc=${case#*:}
  case $inc in *include*) line=$inc ;; *) line="#include \"$inc\"" ;; esac
  cp "$tmp/$file" "$tmp/saved"
  printf '%s\n' "$line" >>"$tmp/$file"
  if sh "$check" "$tmp" 2>"$tmp/out"; then fail "not caught: $line in $file"; fi
  grep -q "upward include: $file" "$tmp/out" || fail "no report naming $file: $(cat "$tmp/out")"
  mv "$tmp/saved" "$tmp/$file"
done

# The real tree keeps the rule.
sh "$check" || fail "the tree has upward includes"
exit 0
