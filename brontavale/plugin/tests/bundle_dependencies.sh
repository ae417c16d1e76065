#!/usr/bin/env bash
# bundle_dependencies.sh <bundle .so> <file with its symbols>: fails when the
# bundle would not load on another x86-64 Linux, or carries the program.
# - every NEEDED library must be one every desktop distribution ships with a
#   stable name: the C and C++ runtimes, the X11/XCB client libraries and
#   xkbcommon, FreeType, HarfBuzz, zlib, Brotli's decoder and D-Bus (the
#   editor's folder opening and system appearance);
# - no required glibc symbol version newer than 2.35, no libstdc++ one newer
#   than GCC 12's (GLIBCXX_3.4.30, CXXABI_1.3.13);
# - no symbol of the device layer, the updater or PortAudio (looked up in the
#   symbol file, as the shipped binary has none but its entry points).
set -euo pipefail
bundle="$1"
symbols="$2"
status=0

allowed='^(libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux-x86-64\.so\.2|libX11\.so\.6|libX11-xcb\.so\.1|libXext\.so\.6|libXrender\.so\.1|libxcb(-[a-z0-9-]+)?\.so\.[0-9]+|libxkbcommon(-x11)?\.so\.0|libfreetype\.so\.6|libharfbuzz\.so\.0|libz\.so\.1|libbrotlidec\.so\.1|libbrotlicommon\.so\.1|libdbus-1\.so\.3)$'
needed=$(readelf -d "$bundle" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "NEEDED: $(echo $needed)"
for lib in $needed; do
  if ! [[ "$lib" =~ $allowed ]]; then
    echo "FAIL: needs $lib, which is not on every distribution under that name"
    status=1
  fi
done

# Highest version required of each versioned runtime (readelf lists what the
# bundle needs, whatever symbol asks for it).
versions=$(readelf -V "$bundle" | grep -oE '(GLIBC|GLIBCXX|CXXABI)_[0-9.]+' | sort -u)
newest() { echo "$versions" | sed -n "s/^$1_//p" | sort -V | tail -1; }
too_new() { [ -n "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -1)" != "$1" ]; }
glibc=$(newest GLIBC)
glibcxx=$(newest GLIBCXX)
cxxabi=$(newest CXXABI)
echo "Newest required: GLIBC_${glibc:-none} GLIBCXX_${glibcxx:-none} CXXABI_${cxxabi:-none}"
if too_new 2.35 "$glibc"; then echo "FAIL: requires GLIBC_$glibc (newest allowed 2.35)"; status=1; fi
if too_new 3.4.30 "$glibcxx"; then echo "FAIL: requires GLIBCXX_$glibcxx (newest allowed 3.4.30)"; status=1; fi
if too_new 1.3.13 "$cxxabi"; then echo "FAIL: requires CXXABI_$cxxabi (newest allowed 1.3.13)"; status=1; fi

# The symbol file must have symbols, or the search below proves nothing.
if [ "$(nm "$symbols" | wc -l)" -lt 1000 ]; then
  echo "FAIL: $symbols holds no symbol table"
  status=1
fi
program=$(nm -C "$symbols" | grep -E '(audio_device|update_kit)::| Pa_[A-Za-z]' || true)
if [ -n "$program" ]; then
  echo "FAIL: $(wc -l <<< "$program") symbols of the device layer, the updater or PortAudio, such as:"
  sed -n 1,5p <<< "$program"
  status=1
fi
exported=$(nm -D --defined-only "$bundle" | awk '{print $NF}' | tr '\n' ' ')
echo "Exported: $exported"
exit $status
