#!/bin/sh
# Installs the build into a temporary prefix and runs the installed programs
# from there, with no setting that points back at the build or the source.
#   install_test.sh BUILD_DIR
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }

fail() { echo "install_test: $*" >&2; exit 1; }
for f in bin/marlin bin/marlin-modem bin/marlin-sysop bin/marlin-edit bin/marlin-run bin/marlin-ssh \
         bin/UED bin/MSGED bin/MED bin/CED; do
  [ -x "$prefix/$f" ] || fail "$f is not installed"
done
for page in marlin marlin-modem marlin-sysop marlin-edit marlin-run marlin-ssh UED MSGED MED CED; do
  [ -f "$prefix/share/man/man1/$page.1" ] || fail "manual page $page.1 is not installed"
done
# The pages name the documentation where this install put it.
grep -q "$prefix/share/doc/marlin/sshd" "$prefix/share/man/man1/marlin-ssh.1" ||
  fail "marlin-ssh.1 does not name the installed documentation"
for doc in README.md architecture.md sshd-marlin.conf; do
  [ -f "$prefix/share/doc/marlin/$doc" ] || fail "share/doc/marlin/$doc is not installed"
done
for unit in marlin-modem.service marlin.service; do
  [ -f "$prefix/lib/systemd/system/$unit" ] || fail "lib/systemd/system/$unit is not installed"
  grep -q "ExecStart=$prefix/bin/" "$prefix/lib/systemd/system/$unit" || fail "$unit does not run the installed programs"
done
# The browser gateway serves the installed page.
grep -q "ExecStart=/usr/bin/websockify --web $prefix/share/marlin/web " "$prefix/lib/systemd/system/marlin-web.service" ||
  fail "marlin-web.service does not serve the installed page"
for f in index.html marlin.js cp437.js marlin.css; do
  [ -f "$prefix/share/marlin/web/$f" ] || fail "share/marlin/web/$f is not installed"
done

clean="env -i PATH=/usr/bin:/bin HOME=$tmp"
version=$($clean "$prefix/bin/marlin" --version)
case $version in
  "marlin "*) ;;
  *) fail "marlin --version printed: $version" ;;
esac
# The scripts tell the version of the programs installed with them.
for script in marlin-run marlin-ssh; do
  [ "$($clean "$prefix/bin/$script" --version)" = "$script ${version#marlin }" ] ||
    fail "$script --version does not give the installed version"
done
[ "$(readlink "$prefix/bin/UED")" = marlin-edit ] || fail "UED is not marlin-edit"

# The installed run script finds the installed host and modem by itself: a
# system whose main menu is broken ends on the host's fatal error.
$clean "$prefix/bin/marlin-sysop" init "$tmp/system" --sysop "ADA SYSOP" --password SECRET >/dev/null
: >"$tmp/system/MENU0000.CTL"
set +e
$clean MARLIN_CONSOLE=headless MARLIN_TELNET=127.0.0.1:0 "$prefix/bin/marlin-run" "$tmp/system" \
  </dev/null >"$tmp/run.log" 2>&1
code=$?
set -e
[ "$code" -eq 1 ] || { cat "$tmp/run.log"; fail "marlin-run ended with $code"; }
grep -q "marlin-run: marlin ended on a fatal error: .*Can't load Main Menu" "$tmp/run.log" ||
  { cat "$tmp/run.log"; fail "marlin-run did not run the installed host"; }
echo "install_test: installed into $prefix and ran from there"
