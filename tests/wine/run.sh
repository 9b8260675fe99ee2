#!/bin/sh
# The Windows programs under wine: imports, the bench signature, perft, a
# UCI and an xboard dialogue and an interface that goes away (closing the
# engine's input, or only its output while the engine is idle or ponders
# silently), driven from the Windows side (win_driver.exe starts the engine
# with pipes, as Windows interfaces do), a search and "isready" through
# ordinary pipes (as a Linux GUI starts the engine under wine), a ping typed on a console during a search, a book built from the repository's games, which must equal
# the Linux build's book byte for byte except for its date of creation, and
# built again over itself, the book opened only when a regular file, and a
# test suite's result log in the temporary folder.
# Arguments: the Windows build directory and the Linux build directory.
# Wine's prefix lives in the Windows build directory, made on the first run.
WIN=${1:-build-win}
LINUX=${2:-build}
cd "$(dirname "$0")/../.." || exit 1
ROOT=$(pwd)
WIN=$(cd "$WIN" && pwd) || exit 1
LINUX=$(cd "$LINUX" && pwd) || exit 1
export WINEPREFIX="$WIN/wineprefix" WINEDEBUG=-all
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Wine's console output ends lines with CR LF.
wine_run() {
    wine "$@" 2>/dev/null | tr -d '\r'
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    start=$(date +%s)
    wineboot -i >/dev/null 2>&1
    # Until the new prefix's own processes are done with it: a console
    # opened while they still write its settings lost what was typed on it.
    wineserver -w
    echo "wine prefix made in $(($(date +%s) - start)) s"
fi

# Static programs: nothing imported beyond the system's own libraries.
for exe in quarvel bench perft; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$WIN/$exe.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
    echo "$exe.exe imports: $dlls"
    for dll in $dlls; do
        case $(echo "$dll" | tr 'A-Z' 'a-z') in
        kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll) ;;
        *) fail "$exe.exe imports $dll" ;;
        esac
    done
done

expected=$(git log -1 --format=%B -E --grep='^Bench: [0-9]+' |
    sed -n 's/^Bench: \([0-9][0-9]*\).*/\1/p' | tail -n 1)
bench=$(cd "$WIN" && wine_run ./bench.exe </dev/null)
echo "$bench" | grep -E '^(Bench|Positions|Time):'
got=$(echo "$bench" | sed -n 's/^Bench: \([0-9][0-9]*\)$/\1/p')
[ -n "$got" ] && [ "$got" = "${expected:-$got}" ] || fail "bench: expected ${expected:-a signature}, got ${got:-nothing}"

perft=$(cd "$WIN" && wine_run ./perft.exe 5 </dev/null)
echo "perft 5: $perft"
echo "$perft" | grep -q '^nodes 4865609 ' || fail "perft 5 is not 4865609"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for dialogue in uci xboard eof gone gone-ponder; do
    echo "--- $dialogue dialogue"
    cp "$ROOT/tests/wine/$dialogue.dialogue" "$scratch/"
    (cd "$scratch" && wine_run "$WIN/win_driver.exe" "$dialogue.dialogue" "$WIN/quarvel.exe" -o) ||
        fail "$dialogue dialogue"
done
echo "--- through ordinary pipes"
(cd "$scratch" && python3 "$ROOT/tests/wine/pipe.py" "$WIN/quarvel.exe") || fail "dialogue through ordinary pipes"
echo "--- on a console"
(cd "$scratch" && python3 "$ROOT/tests/wine/console.py" "$WIN/quarvel.exe") || fail "console dialogue"

echo "--- book from data/pgn/engine-games.pgn"
cp "$ROOT/data/pgn/engine-games.pgn" "$scratch/"
(cd "$scratch" && wine_run "$WIN/quarvel.exe" -I engine-games.pgn -B windows.bok </dev/null) >/dev/null ||
    fail "book build under wine"
(cd "$scratch" && "$LINUX/quarvel" -I engine-games.pgn -B linux.bok </dev/null) >/dev/null ||
    fail "book build on Linux"
# The 28 bytes of the creation date begin at offset 32 (cmp counts from 1).
compare_books() {
    differences=$(cmp -l "$scratch/linux.bok" "$scratch/$1" 2>&1 | awk '$1 < 33 || $1 > 60')
    echo "books: $(wc -c <"$scratch/linux.bok") bytes on Linux, $(wc -c <"$scratch/$1") under wine ($1)"
    if [ -n "$differences" ] || [ ! -s "$scratch/$1" ]; then
        fail "the books differ beyond their date: $differences"
        return
    fi
    echo "books equal but for the date:"
    for book in linux.bok "$1"; do
        echo "  $book created $(dd if="$scratch/$book" bs=1 skip=32 count=28 2>/dev/null | tr -d '\000')"
    done
}
compare_books windows.bok
# Built again over a book that is there: the new one takes its place whole
# (a plain rename refuses an existing target on Windows).
printf 'not a book yet' >"$scratch/replaced.bok"
(cd "$scratch" && wine_run "$WIN/quarvel.exe" -I engine-games.pgn -B replaced.bok </dev/null) >/dev/null ||
    fail "book build over an existing book under wine"
compare_books replaced.bok

echo "--- opening the book: regular files only"
mkdir "$scratch/folder.bok"
for case in "windows.bok:277 book moves" "NUL:NUL: not a regular file" \
    "folder.bok:folder.bok: Is a directory" "absent.bok:absent.bok: No such file or directory"; do
    book=${case%%:*}
    text=${case#*:}
    said=$(cd "$scratch" && echo quit | wine_run "$WIN/quarvel.exe" -B "$book" | grep -F -e "$text")
    echo "-B $book: ${said:-nothing}"
    [ -n "$said" ] || fail "-B $book: no \"$text\""
done
rmdir "$scratch/folder.bok"

echo "--- a test suite: its result log in %TEMP%"
head -n 2 "$ROOT/data/epd/wac.epd" >"$scratch/two.epd"
temp_log=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -name Temp -type d | head -n 1)/quarvel.test
rm -f "$temp_log"
summary=$(cd "$scratch" && wine_run "$WIN/quarvel.exe" -o -T two.epd -t 1 </dev/null | grep '^Summary:')
echo "${summary:-no summary}; $temp_log: $(grep -c 'WAC' "$temp_log" 2>/dev/null) positions logged"
[ -n "$summary" ] && grep -q '^Testing two.epd' "$temp_log" 2>/dev/null || fail "test suite under wine"
leftovers=$(cd "$scratch" && ls | grep -v -x -e engine-games.pgn -e two.epd -e linux.bok -e windows.bok -e replaced.bok -e '.*\.dialogue')
[ -z "$leftovers" ] || fail "files left behind: $leftovers"

if [ "$failures" -gt 0 ]; then
    echo "wine checks: $failures failed"
    exit 1
fi
echo "wine checks: all passed"
