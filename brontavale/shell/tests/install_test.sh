#!/usr/bin/env bash
# The install step into a staging folder, as a package build runs it.
# Usage: install_test.sh <cmake> <build-dir> <scratch-folder> <packaged bundle>
set -u
cmake="$1"
build="$2"
scratch="$3"
bundle="$4"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch/stage"
if ! DESTDIR="$scratch/stage" "$cmake" --install "$build" --prefix /usr >"$scratch/log" 2>&1; then
  cat "$scratch/log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi

app_id=com.varnoksoftware.brontavale
{
  echo usr/bin/brontavale
  echo usr/share/applications/$app_id.desktop
  for size in 16 24 32 48 64 128 256; do
    echo "usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  done
  (cd "$(dirname "$bundle")" && find "$(basename "$bundle")" -type f | sed 's|^|usr/lib/vst3/|')
} | LC_ALL=C sort >"$scratch/expected"
(cd "$scratch/stage" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/installed"
if ! diff -u "$scratch/expected" "$scratch/installed" >"$scratch/diff"; then
  fail "the installed files differ from the expected list:"
  cat "$scratch/diff" >&2
fi
grep -q "Contents/x86_64-linux/Brontavale.so$" "$scratch/installed" || fail "no plug-in library in the bundle"

stage="$scratch/stage/usr"
[ -x "$stage/bin/brontavale" ] || fail "the program is not executable"
"$stage/bin/brontavale" --version >"$scratch/version" 2>&1 || fail "the installed program does not run: $(cat "$scratch/version")"

entry="$stage/share/applications/$app_id.desktop"
# The desktop matches the window to its launcher by this class.
grep -qx "StartupWMClass=$app_id" "$entry" || fail "StartupWMClass is not $app_id"
grep -qx "Icon=$app_id" "$entry" || fail "Icon is not $app_id"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" >"$scratch/validate" 2>&1 || fail "desktop-file-validate: $(cat "$scratch/validate")"
  [ -s "$scratch/validate" ] && fail "desktop-file-validate has remarks: $(cat "$scratch/validate")"
else
  echo "desktop-file-validate is not installed (scripts/setup installs desktop-file-utils)" >&2
  fail "no validator"
fi

# Each icon is a PNG of its folder's size.
for size in 16 24 32 48 64 128 256; do
  png="$stage/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  # The header's width and height, big-endian, after the signature and the IHDR tag.
  w=$((16#$(od -An -j16 -N4 -tx1 "$png" | tr -d ' \n')))
  h=$((16#$(od -An -j20 -N4 -tx1 "$png" | tr -d ' \n')))
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$png is ${w}x${h}"
done

[ "$failures" -eq 0 ] || exit 1
echo "installed:"
cat "$scratch/installed"
