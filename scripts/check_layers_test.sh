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

# The I/O state's rule: io/ writes Io's fields, nothing else does; reads are
# fine, and so are io's operations.
mkdir -p "$tmp/bench" "$tmp/src/messages"
printf 'void f(Io& io) { io.out.ansi = true; ++io.supervision.inactivity_count; }\n' >"$tmp/src/io/supervise.cpp"
cat >"$tmp/src/messages/msg_read.cpp" <<'CPP'
void read(Io& io) {
  if (io.out.key_check == false && io.screen.fg != 7) set_switch(io, OUT_PAUSE_MODE, PAUSE_ANY_KEY);
  serial_putc(io.port.get(), 'x');
  IoScope scope(io);
  scope.set(IN_UPPER_CASE, true);
}
CPP
sh "$check" "$tmp" 2>"$tmp/out" || fail "reads and io operations fail: $(cat "$tmp/out")"
for line in '  io_.out.key_check = false;' '  bbs.io.page.prompt = "More? ";' '  t.io.in.timeout_minutes += 1;' \
            '  ++io.keyboard.hot_key_answers;' '  io.supervision.inactivity_count--;' '  bbs.io.port.reset();' \
            '  auto p = std::move(bbs.io.port);' '  c.io().screen.fg = 2;' '  ts.bbs.io.caller.utf8 = true;' \
            '  Io& other = bbs.io;' \
            '  output_option(io, OPTION_SET, OUT_ANSI, 0);'; do
  for file in src/messages/msg_read.cpp bench/io_bench.cpp; do
    case $line in *OPTION_SET*) [ "$file" = bench/io_bench.cpp ] && continue ;; esac
    touch "$tmp/$file"
    cp "$tmp/$file" "$tmp/saved"
    printf '%s\n' "$line" >>"$tmp/$file"
    if sh "$check" "$tmp" 2>"$tmp/out"; then fail "not caught: $line in $file"; fi
    grep -q "outside io/: $file" "$tmp/out" || fail "no report naming $file: $(cat "$tmp/out")"
    mv "$tmp/saved" "$tmp/$file"
  done
done
# Tests may set switches by their codes.
printf 'TEST(X, Y) { input_option(io, OPTION_SET, IN_TIMEOUT, 255); }\n' >"$tmp/src/messages/msg_read_test.cpp"
sh "$check" "$tmp" 2>"$tmp/out" || fail "a test's option code fails: $(cat "$tmp/out")"

# The real tree keeps the rule.
sh "$check" || fail "the tree has upward includes"
exit 0
