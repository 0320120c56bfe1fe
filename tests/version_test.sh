#!/bin/sh
# Every program and script answers --help with its usage and --version with
# the one project version of the build, and exits 0 on both.
#   version_test.sh SOURCE_DIR BUILD_DIR VERSION
set -u
src=$1
build=$2
version=$3
status=0
fail() { echo "version_test: $*"; status=1; }

# NAME COMMAND...: the program as it is run, and the name it gives.
check() {
  name=$1
  shift
  out=$(env -i PATH="$build:/usr/bin:/bin" HOME=/nonexistent "$@" --version 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] || fail "$name --version ended with $rc: $out"
  [ "$out" = "$name $version" ] || fail "$name --version printed \"$out\", not \"$name $version\""
  out=$(env -i PATH="$build:/usr/bin:/bin" HOME=/nonexistent "$@" --help 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] || fail "$name --help ended with $rc"
  case $out in
    usage:*) ;;
    *) fail "$name --help printed no usage: $out" ;;
  esac
}

check marlin "$build/marlin"
check marlin-modem "$build/marlin-modem"
check marlin-sysop "$build/marlin-sysop"
check marlin-edit "$build/marlin-edit"
for name in UED MSGED MED CED; do
  check marlin-edit "$build/$name"
done
check marlin-run "$src/scripts/run.sh"
check marlin-ssh "$src/packaging/ssh/marlin-ssh"
"$src/scripts/try-ssh.sh" --help | grep -q "^usage: try-ssh.sh" || fail "try-ssh.sh --help printed no usage"
[ $status -eq 0 ] && echo "version_test: every program gives $version"
exit $status
