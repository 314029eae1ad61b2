#!/usr/bin/env bash
# Builds the Debian package with cpack into a scratch folder and checks what it holds:
#   check-package.sh BUILD/CPackConfig.cmake
# Both programs in the path and loading from the package, the decoder library found through
# the binaries' RUNPATH, a valid desktop entry whose launcher starts the program in the user's
# data folder, the icon at each size, and dependencies on runtime packages only.
set -uo pipefail
config=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Started from a folder of its own, so a launcher that forgot its data folder litters nothing.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# A check without its tool would pass by checking nothing.
for tool in cpack dpkg-deb ldd readelf file desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

# The icons are drawn at build time; a build of a few targets alone has none to package.
for size in 48 128 256; do
  icon="$(dirname "$config")/package/icons/${size}x${size}/teskemap.png"
  [ -f "$icon" ] || { echo "FAIL: no $icon: build the target teskemap_icons (or everything) first"; exit 1; }
done
if ! cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made ${#debs[@]} packages"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Control fields: the runtime libraries, never a development package.
[ "$(dpkg-deb -f "$deb" Package)" = teskemap ] && pass "named teskemap" || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for runtime in libqt6widgets6 libqt6gui6 libqt6core6 libavcodec libavutil libswscale; do
  [[ "$depends" == *"$runtime"* ]] && pass "depends on $runtime" || fail "no dependency on $runtime"
done
if grep -q -- '-dev\b' <<<"$(tr ',' '\n' <<<"$depends")"; then fail "depends on a development package"; else pass "no -dev dependency"; fi

# Contents.
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
expect=(
  ./usr/bin/teskemap
  ./usr/bin/dvrsim
  ./usr/lib/teskemap/libteskemap_h264dec.so
  ./usr/lib/teskemap/teskemap-start
  ./usr/share/teskemap/back.bmp
  ./usr/share/applications/teskemap.desktop
  ./usr/share/icons/hicolor/48x48/apps/teskemap.png
  ./usr/share/icons/hicolor/128x128/apps/teskemap.png
  ./usr/share/icons/hicolor/256x256/apps/teskemap.png
)
for path in "${expect[@]}"; do
  grep -qxF "$path" "$work/contents" && pass "holds $path" || fail "missing $path"
done

root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

# The loader finds every library of both programs, the decoder library inside the package.
for program in teskemap dvrsim; do
  binary="$root/usr/bin/$program"
  [ -x "$binary" ] || { fail "$program is not executable"; continue; }
  # Whole outputs first: with pipefail, grep -q ending a pipe early would fail its writer.
  libraries=$(ldd "$binary" 2>&1)
  missing=$(grep 'not found' <<<"$libraries")
  [ -z "$missing" ] && pass "$program loads all its libraries" || fail "$program: $(tr -s ' \t\n' ' ' <<<"$missing")"
  runpath=$(readelf -d "$binary" | grep -E 'RPATH|RUNPATH') || { fail "$program: readelf -d found no RUNPATH"; continue; }
  [[ "$runpath" != *"$(dirname "$config")"* ]] || fail "$program points into the build folder: $runpath"
done
decoder=$(ldd "$root/usr/bin/teskemap" | awk '$1 == "libteskemap_h264dec.so" && $3 != "not" {print $3}')
if [ -n "$decoder" ] && [ "$(readlink -f "$decoder")" = "$(readlink -f "$root/usr/lib/teskemap/libteskemap_h264dec.so")" ]; then
  pass "teskemap loads the decoder library of the package"
else
  fail "teskemap loads the decoder library from '${decoder:-nowhere}'"
fi
"$root/usr/bin/dvrsim" --help >/dev/null 2>&1 && pass "dvrsim from the package runs" || fail "dvrsim --help from the package failed"

# The desktop entry: valid, starts the packaged launcher, shows the packaged icon.
desktop="$root/usr/share/applications/teskemap.desktop"
if [ -f "$desktop" ]; then
  # Hints count too: more than one main category shows the program twice in the menu.
  if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
    pass "desktop entry is valid"
  else
    fail "desktop entry: $out"
  fi
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ "$exec_line" = /usr/lib/teskemap/teskemap-start ] && pass "desktop entry starts the launcher" || fail "Exec=$exec_line"
  [ "$(sed -n 's/^Icon=//p' "$desktop")" = teskemap ] && pass "desktop entry names the icon" || fail "Icon is not teskemap"
fi
for size in 48 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/teskemap.png"
  [ -f "$icon" ] || continue
  if grep -q "PNG image data, $size x $size" <<<"$(file "$icon")"; then pass "icon is a $size-pixel PNG"; else fail "icon: $(file -b "$icon")"; fi
done

# The launcher makes the user's data folder on first start and starts the program in it; a
# file of the user's own there stays as it is on the next start.
launch() { # the data folder it should use, then arguments of env
  local data=$1
  shift
  env "$@" "$root/usr/lib/teskemap/teskemap-start" >"$work/launch.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local started=no
  for _ in $(seq 300); do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$root/usr/bin/teskemap")" ]; then
      started=yes
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ $started = yes ]; then
    local cwd
    cwd=$(readlink "/proc/$pid/cwd")
    # /proc gives the resolved folder; $data may lead through links (a linked TMPDIR).
    [ "$cwd" = "$(readlink -f "$data")" ] && pass "launcher starts teskemap in $data" \
      || fail "launcher started teskemap in $cwd, not $data"
    # Started is not enough: it must still be running a moment later.
    sleep 1
    if kill -0 "$pid" 2>/dev/null; then
      pass "teskemap still runs a second after its start"
    else
      fail "teskemap ended within a second of its start: $(cat "$work/launch.log")"
    fi
  else
    fail "launcher did not start teskemap: $(cat "$work/launch.log")"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
check_folder() {
  local data=$1
  for part in ini maps; do [ -d "$data/$part" ] && pass "$data/$part made" || fail "no $data/$part"; done
  cmp -s "$data/back.bmp" "$root/usr/share/teskemap/back.bmp" && pass "back.bmp placed" || fail "no back.bmp in $data"
  [ "$(stat -c %a "$data")" = 700 ] && pass "data folder is its owner's alone" || fail "data folder mode $(stat -c %a "$data")"
}
home="$work/home"
mkdir -p "$home"
launch "$home/.local/share/teskemap" -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=offscreen
check_folder "$home/.local/share/teskemap"
launch "$work/xdg/teskemap" HOME="$home" XDG_DATA_HOME="$work/xdg" QT_QPA_PLATFORM=offscreen
check_folder "$work/xdg/teskemap"
echo "the user's own" >"$work/xdg/teskemap/back.bmp"
launch "$work/xdg/teskemap" HOME="$home" XDG_DATA_HOME="$work/xdg" QT_QPA_PLATFORM=offscreen
[ "$(cat "$work/xdg/teskemap/back.bmp")" = "the user's own" ] && pass "a second start keeps the user's back.bmp" || fail "back.bmp replaced"

# A relative XDG_DATA_HOME is ignored, as if unset.
launch "$home/.local/share/teskemap" HOME="$home" XDG_DATA_HOME=relative QT_QPA_PLATFORM=offscreen
# A link of the user's own where back.bmp goes stays, even one that leads nowhere.
mkdir -p "$work/linked/teskemap"
ln -s "$work/nowhere.bmp" "$work/linked/teskemap/back.bmp"
launch "$work/linked/teskemap" HOME="$home" XDG_DATA_HOME="$work/linked" QT_QPA_PLATFORM=offscreen
[ "$(readlink "$work/linked/teskemap/back.bmp")" = "$work/nowhere.bmp" ] && pass "a link where back.bmp goes stays" \
  || fail "the link where back.bmp goes was replaced"
# A file where the data folder goes: the launcher says so and fails.
mkdir -p "$work/taken"
: >"$work/taken/teskemap"
if out=$(env HOME="$home" XDG_DATA_HOME="$work/taken" timeout 20 "$root/usr/lib/teskemap/teskemap-start" 2>&1); then
  fail "launcher succeeded with a file where its data folder goes"
elif [[ "$out" == *"$work/taken/teskemap is not a folder"* ]]; then
  pass "launcher says the data folder is a file"
else
  fail "launcher's message for a file where its data folder goes: $out"
fi
# Without the packaged back.bmp the program still starts (and says it is missing itself).
rm "$root/usr/share/teskemap/back.bmp"
launch "$work/bare/teskemap" HOME="$home" XDG_DATA_HOME="$work/bare" QT_QPA_PLATFORM=offscreen

echo "$failures failed"
[ "$failures" -eq 0 ]
