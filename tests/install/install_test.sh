#!/usr/bin/env bash
# install_test.sh BUILD_FOLDER VERSION: `cmake --install` into a temporary prefix, then checks the
# files, that the programs run from there, that `kazami --demo` finds the installed demo and makes
# its settings in the configuration folder, and that the program's settings go to the
# configuration folder when the program's folder cannot be written.
set -euo pipefail
build=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
P=$tmp/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$P" >/dev/null

# The programs, each with its manual page.
for exe in kazami kazami-fare; do [ -x "$P/bin/$exe" ] || fail "bin/$exe not installed"; done
for exe in "$P"/bin/*; do
  name=$(basename "$exe")
  page=$P/share/man/man1/$name.1
  [ -f "$page" ] || fail "no manual page for bin/$name"
  grep -q "^\.TH $(echo "$name" | tr a-z A-Z) 1" "$page" || fail "$name.1 does not start as page 1 of $name"
  # Its SEE ALSO names every other installed program.
  see_also=$(sed -n '/^\.SH SEE ALSO/,$p' "$page" | sed 's/\\-/-/g')
  for other in "$P"/bin/*; do
    o=$(basename "$other")
    [ "$o" = "$name" ] && continue
    case $see_also in *"$o (1)"*) ;; *) fail "$name.1's SEE ALSO does not name $o" ;; esac
  done
done

# And each in Japanese, found by man in a Japanese locale.
for exe in "$P"/bin/*; do
  name=$(basename "$exe")
  page=$P/share/man/ja/man1/$name.1
  [ -f "$page" ] || fail "no Japanese manual page for bin/$name"
  grep -q "^\.TH $(echo "$name" | tr a-z A-Z) 1" "$page" || fail "ja/$name.1 does not start as page 1 of $name"
  grep -q '^\.SH 名\\:前' "$page" || fail "ja/$name.1 has no 名前 section"
  see_also=$(sed -n '/^\.SH 関/,$p' "$page" | sed 's/\\-/-/g')
  for other in "$P"/bin/*; do
    o=$(basename "$other")
    [ "$o" = "$name" ] && continue
    case $see_also in *"$o (1)"*) ;; *) fail "ja/$name.1's 関連項目 does not name $o" ;; esac
  done
  if command -v man >/dev/null; then
    shown=$(MANPATH=$P/share/man man -L ja "$name" 2>"$tmp/man.err") || fail "man -L ja $name failed: $(cat "$tmp/man.err")"
    case $shown in *"名前"*"$name"*) ;; *) fail "man -L ja $name does not show the Japanese page" ;; esac
  fi
done

# The desktop entry, valid, naming an icon that is installed in every size it is drawn in.
desktop=$P/share/applications/kazami.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Name\[ja\]=カザミ' "$desktop" || fail "desktop entry has no Japanese name"
grep -qx 'Categories=Education;Simulation;' "$desktop" || fail "desktop entry categories"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$P/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
for size in 16 24 32 48 64 128 256; do
  png=$P/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}px icon"
  # The PNG header's width and height (big-endian, bytes 16 to 23).
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "${size}px icon is $dims"
done

# The demo, without the build's settings file.
demo=$P/share/kazami/demo
for f in 1.hy3 click.wav route-set.mp3 step.mid; do [ -s "$demo/$f" ] || fail "demo file $f missing"; done
[ ! -e "$demo/demo.in4" ] || fail "the build's demo settings were installed"
"$P/bin/kazami-fare" check "$demo/1.hy3" >/dev/null || fail "the installed demo data do not check clean"

# The reader's dictionaries: the bus words, and NAIST-jdic's folder of links with its dicrc when the
# build found NAIST-jdic.
[ -s "$P/share/kazami/bus.dic" ] || fail "share/kazami/bus.dic not installed"
if [ -e "$build/data/naist-jdic/sys.dic" ]; then
  [ -s "$P/share/kazami/bus-naist.dic" ] || fail "share/kazami/bus-naist.dic not installed"
  for f in dicrc sys.dic matrix.bin char.bin unk.dic; do
    [ -e "$P/share/kazami/naist-jdic/$f" ] || fail "share/kazami/naist-jdic/$f missing or a broken link"
  done
fi
# Open JTalk's voice, when the set-up could fetch it, is installed with its copyright (CC BY 3.0),
# and the installed kazami-speak speaks with it.
if [ -s "$build/data/voice/nitech_jp_atr503_m001.htsvoice" ]; then
  v=$P/share/kazami/voice
  cmp -s "$build/data/voice/nitech_jp_atr503_m001.htsvoice" "$v/nitech_jp_atr503_m001.htsvoice" || fail "the voice is not installed"
  grep -q 'CC-BY-3.0' "$v/copyright" || fail "the voice's copyright file is not installed"
  if command -v open_jtalk >/dev/null; then
    KZ_HTS_VOICE= "$P/bin/kazami-speak" --wav "$tmp/v.wav" "はい" 2>"$tmp/v.err" || fail "installed kazami-speak failed: $(cat "$tmp/v.err")"
    grep -q 'open_jtalk' "$tmp/v.err" && fail "installed kazami-speak did not find its voice: $(cat "$tmp/v.err")"
    [ "$(od -An -tu4 -j24 -N4 "$tmp/v.wav" | tr -d ' ')" = 48000 ] || fail "installed kazami-speak did not speak with Open JTalk"
  fi
fi

# The programs run from the prefix.
out=$("$P/bin/kazami" --version) || fail "kazami --version failed"
[ "$out" = "kazami $version" ] || fail "kazami --version printed '$out'"

# A program moved away from its demo says where it looked, and does not start.
mkdir -p "$tmp/lone/bin"
cp "$P/bin/kazami" "$tmp/lone/bin/"
if out=$("$tmp/lone/bin/kazami" --demo 2>&1); then fail "kazami --demo started without a demo"; fi
case $out in *"デモのフォルダー"*"$tmp/lone/share/kazami/demo"*) ;; *) fail "kazami --demo without a demo said: $out" ;; esac

# Starts kazami ARGS as USER (or as ourselves), lets it start, then ends it with SIGTERM, which the
# program takes as an orderly end that saves the settings. A signal that came before the start was
# done ends it without saving: then it is started again with a longer wait.
run_and_end() {
  local as=$1; shift
  local wait_s
  for wait_s in 4 15; do
    $as "$P/bin/kazami" "$@" >"$tmp/run.log" 2>&1 &
    local pid=$!
    sleep $wait_s
    kill -TERM $pid 2>/dev/null || true
    local rc=0
    wait $pid || rc=$?
    [ $rc -eq 0 ] && return 0
    [ $rc -eq 143 ] || { cat "$tmp/run.log" >&2; fail "kazami $* ended with status $rc"; }
  done
  fail "kazami $* never reached its orderly end"
}

# A user whose program folder cannot be written: as root, the program runs as nobody (root may
# write anywhere); otherwise the bin folder is closed.
home=$tmp/home
mkdir -p "$home"
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home"
  as="setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=$home XDG_CONFIG_HOME=$home/.config"
else
  chmod a-w "$P/bin"
  as="env HOME=$home XDG_CONFIG_HOME=$home/.config"
fi

# --demo: the settings are made in the configuration folder with the installed demo's folders.
run_and_end "$as" --demo
demo_in4=$home/.config/kazami/demo.in4
[ -s "$demo_in4" ] || fail "kazami --demo made no $demo_in4"
grep -q "$demo/" "$demo_in4" || fail "demo.in4 does not point at the installed demo $demo/"
grep -q "$demo/click.wav" "$demo_in4" || fail "demo.in4 has not the demo's sounds"
[ -z "$(find "$P" -name '*.in4')" ] || fail "an .in4 file was written into the prefix"

# Without options: the settings go to the configuration folder, none beside the program.
run_and_end "$as"
[ -s "$home/.config/kazami/kazami.in4" ] || fail "no settings file in the configuration folder"
[ ! -e "$P/bin/kazami.in4" ] || fail "settings written beside the installed program"
echo "install test: all checks passed in $P"
