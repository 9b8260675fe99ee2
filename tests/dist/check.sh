#!/bin/sh
# The archives of `make dist`, checked as their users will use them: the
# checksums; each binary archive's files; the Linux programs answering UCI
# from an empty folder, linked statically; the .deb's files and program; the
# Windows program of the zip through the wine checks (with the build's own
# bench, perft and driver beside it); the source archive holding what git holds.
#   usage: sh tests/dist/check.sh DIST_DIR WINDOWS_BUILD_DIR LINUX_BUILD_DIR
cd "$(dirname "$0")/../.." || exit 1
ROOT=$(pwd)
DIST=$(cd "${1:-dist}" && pwd) || exit 1
WIN=${2:-build-win}
LINUX=${3:-build}
version=$(sed -n 's/^project(quarvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "--- SHA256SUMS"
(cd "$DIST" && sha256sum -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS"
for f in linux-x86-64.tar.gz linux-x86-64-v3.tar.gz windows-x86-64.zip source.tar.gz; do
    grep -q " quarvel-$version-$f\$" "$DIST/SHA256SUMS" || fail "quarvel-$version-$f is not in SHA256SUMS"
done
grep -q " quarvel_${version}_amd64.deb\$" "$DIST/SHA256SUMS" || fail "the .deb is not in SHA256SUMS"

# The files a binary archive holds beside its program.
holds_documents() { # folder, archive name
    for f in README.md LICENSE CHANGELOG.md; do
        [ -s "$1/$f" ] || fail "$2 lacks $f"
    done
    for f in "$ROOT"/docs/*.md; do
        cmp -s "$f" "$1/docs/$(basename "$f")" || fail "$2 lacks docs/$(basename "$f") as in the repository"
    done
}

# A UCI start from an empty folder: the id line with this version, uciok.
# (printf, not echo: the NalimovPath default holds a backslash.)
answers_uci() { # program, name
    mkdir -p "$scratch/empty" && rm -rf "$scratch/empty/"*
    out=$(cd "$scratch/empty" && printf 'uci\nisready\nposition startpos\ngo depth 4\n' | "$1" 2>&1)
    printf '%s\n' "$out" | grep -q "^id name Quarvel $version\$" || fail "$2: no 'id name Quarvel $version'"
    printf '%s\n' "$out" | grep -q '^uciok$' || fail "$2: no uciok"
    printf '%s\n' "$out" | grep -q '^bestmove ' || fail "$2: no bestmove"
    [ -z "$(ls -A "$scratch/empty")" ] || fail "$2 left files in its folder: $(ls -A "$scratch/empty")"
    "$1" -v | grep -q 'GPL-3.0-or-later' || fail "$2 -v names no licence"
    file -L "$1" | grep -q 'statically linked' || fail "$2 is not linked statically: $(file -L "$1")"
    echo "$2: $(printf '%s\n' "$out" | grep '^id name'), $(printf '%s\n' "$out" | grep '^bestmove'), $(wc -c <"$1") bytes"
}

for kind in linux-x86-64 linux-x86-64-v3; do
    name=quarvel-$version-$kind
    echo "--- $name.tar.gz"
    tar xzf "$DIST/$name.tar.gz" -C "$scratch" || fail "$name.tar.gz does not unpack"
    holds_documents "$scratch/$name" "$name.tar.gz"
    # The v3 program runs only where the processor has those instructions.
    if [ $kind = linux-x86-64 ] || /lib64/ld-linux-x86-64.so.2 --help 2>/dev/null | grep -q 'x86-64-v3 (supported'; then
        answers_uci "$scratch/$name/quarvel" "$name/quarvel"
    else
        echo "$name/quarvel not run: this processor is not x86-64-v3"
    fi
done

echo "--- quarvel_${version}_amd64.deb"
deb=$DIST/quarvel_${version}_amd64.deb
dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ' && echo
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's version is not $version"
dpkg-deb -x "$deb" "$scratch/deb" || fail "the .deb does not unpack"
for f in usr/share/doc/quarvel/copyright usr/share/doc/quarvel/README.md usr/share/doc/quarvel/CHANGELOG.md; do
    [ -s "$scratch/deb/$f" ] || fail "the .deb lacks /$f"
done
answers_uci "$scratch/deb/usr/games/quarvel" "the .deb's /usr/games/quarvel"

echo "--- quarvel-$version-source.tar.gz"
tar xzf "$DIST/quarvel-$version-source.tar.gz" -C "$scratch" || fail "the source archive does not unpack"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$scratch/quarvel-$version-source" && find . -type f | sed 's|^\./||' | sort) >"$scratch/source.list"
    git ls-files | sort >"$scratch/git.list"
    diff "$scratch/git.list" "$scratch/source.list" >"$scratch/source.diff" ||
        fail "the source archive differs from git's files: $(head -n 5 "$scratch/source.diff" | tr '\n' ' ')"
    echo "$(wc -l <"$scratch/source.list") files, as git holds them"
fi

name=quarvel-$version-windows-x86-64
echo "--- $name.zip"
unzip -q "$DIST/$name.zip" -d "$scratch" || fail "$name.zip does not unpack"
holds_documents "$scratch/$name" "$name.zip"
# The wine checks drive the zip's program with the Windows build's own
# benchmark, perft and driver, in the build's wine prefix.
checkdir=$ROOT/build-dist/wine-check
rm -rf "$checkdir"
mkdir -p "$checkdir"
cp "$scratch/$name/quarvel.exe" "$checkdir/"
for exe in bench perft win_driver; do
    cp "$WIN/$exe.exe" "$checkdir/"
done
[ -d "$WIN/wineprefix" ] && ln -s "$(cd "$WIN" && pwd)/wineprefix" "$checkdir/wineprefix"
sh tests/wine/run.sh "$checkdir" "$LINUX" || fail "the zip's quarvel.exe under wine"

[ $failures -eq 0 ] && echo "dist checks: ok" && exit 0
echo "dist checks: $failures failed"
exit 1
