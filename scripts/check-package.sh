#!/usr/bin/env bash
# Makes the Debian package from a built tree (cpack, which installs the tree into a folder of its
# own; nothing is compiled again) and checks it with dpkg-deb: it holds the program, its modules,
# the desktop entry, the icons and the AppStream description under /usr, the program and the
# modules stripped, its Depends names the package of every library that the program and the
# modules link (their NEEDED entries, found where ldd finds them, mapped to packages by dpkg -S),
# and its Recommends names the volume control program.
# Exits 77 (a skip for CTest) when a Debian tool it needs is missing.
#   check-package.sh <build folder>
set -uo pipefail
build=${1:?build folder}

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg readelf ldd; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "check-package: $tool is not installed; skipped"
        exit 77
    fi
done

work=$(mktemp -d /tmp/orvalen-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "check-package: $*"
    failures=$((failures + 1))
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "check-package: cpack failed"
    exit 1
fi
debs=("$work"/out/orvalen_*.deb)
if [ ! -f "${debs[0]}" ]; then
    cat "$work/cpack.log"
    echo "check-package: cpack made no orvalen_*.deb"
    exit 1
fi
deb=${debs[0]}
echo "check-package: $(basename "$deb"), $(du -k "$deb" | cut -f1) kB"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
programs=(usr/bin/orvalen usr/lib/orvalen/orvalen-media.so usr/lib/orvalen/orvalen-net.so
    usr/lib/orvalen/orvalen-secrets.so)
expected=("${programs[@]}" usr/share/applications/orvalen.desktop usr/share/metainfo/orvalen.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/orvalen.svg)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/orvalen.png")
done
for file in "${expected[@]}"; do
    grep -qxF "./$file" <<<"$contents" || fail "the package lacks /$file"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "check-package: Depends: $depends"
# The package names of a relation field, one a line, without versions and alternatives' bars.
packageNames() {
    tr ',|' '\n\n' <<<"$1" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//' | sed '/^$/d'
}
named=$(packageNames "$depends")

# The volume control program the mixer entries start is not linked, so no library brings it in:
# without it those entries only say that it is missing.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "check-package: Recommends: $recommends"
packageNames "$recommends" | grep -qxF pavucontrol \
    || fail "Recommends does not name pavucontrol, which the mixer entries start"

dpkg-deb -x "$deb" "$work/root"
for file in "${programs[@]}"; do
    path="$work/root/$file"
    [ -f "$path" ] || continue
    readelf -S "$path" | grep -q '\.debug_info' && fail "/$file keeps its debug information"
    resolved=$(ldd "$path" 2>&1)
    for soname in $(readelf -d "$path" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        # "libfoo.so.1 => /path (address)", or the dynamic loader by its path alone.
        lib=$(awk -v name="$soname" '$1 == name && $2 == "=>" {print $3; exit}
            index($1, "/") && substr($1, length($1) - length(name)) == "/" name {print $1; exit}' <<<"$resolved")
        if [ -z "$lib" ] || [ "$lib" = "not" ]; then
            fail "/$file: $soname is not found"
            continue
        fi
        # dpkg knows a file by the path its package ships it at, which usrmerge may have moved.
        owner=""
        for candidate in "$lib" "$(readlink -f "$lib")" "${lib#/usr}" "/usr${lib}"; do
            owner=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [ -n "$owner" ] && break
        done
        if [ -z "$owner" ]; then
            fail "/$file: no package holds $lib ($soname)"
        elif ! grep -qxF "$owner" <<<"$named"; then
            fail "/$file links $soname of $owner, which Depends does not name"
        fi
    done
done

if [ "$failures" -gt 0 ]; then
    echo "check-package: $failures fault(s)"
    exit 1
fi
echo "check-package: the package holds the program, its modules and desktop files, and names every library package"
