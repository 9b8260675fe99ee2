#!/bin/sh
# The engine as a tournament runner drives it (make test-runners): fastchess,
# built from its source in the vendor folder, runs its UCI compliance check,
# then a bullet match of the engine against its own Play level 5 at 1 s + 0.01 s.
# Fails on a failed check, and in the match on a loss on time, an illegal
# move, a lost or stalled engine, a game not ended by the rules, or any
# warning of the runner (its -strict mode).
# Skips, with a message, when the vendor folder holds no fastchess source.
#   usage: sh tests/runners/run.sh ENGINE VENDOR_DIR WORK_DIR [JOBS]
set -u
engine=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
vendor=$2
work=$3
jobs=${4:-3}
repo=$(cd "$(dirname "$0")/../.." && pwd)

tarball=$(ls "$vendor"/fastchess-*.tar.gz 2>/dev/null | tail -n 1)
if [ -z "$tarball" ]; then
    echo "test-runners: skipped: no fastchess source (fastchess-*.tar.gz) in $vendor"
    exit 0
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
fastchess=$work/fastchess/fastchess
# Built once a source archive.
if [ ! -x "$fastchess" ] || [ "$tarball" -nt "$fastchess" ]; then
    echo "building fastchess from $tarball"
    rm -rf "$work/fastchess"
    # (Its version line takes a git commit; not this repository's.)
    tar xzf "$tarball" -C "$work" &&
        GIT_CEILING_DIRECTORIES=$work make -C "$work/fastchess" -j "$jobs" >"$work/fastchess-build.log" 2>&1 || {
        tail -n 20 "$work/fastchess-build.log"
        echo "test-runners: FAIL: fastchess did not build"
        exit 1
    }
fi
echo "fastchess: $("$fastchess" -version)"
echo "engine: $engine ($("$engine" -v | head -n 1))"

# The engine starts in an empty folder: no book, no configuration file.
games=$work/games
rm -rf "$games"
mkdir -p "$games"
status=0

echo "== fastchess --compliance"
(cd "$games" && "$fastchess" --compliance "$engine") >"$work/compliance.raw" 2>&1
compliance=$?
# Without the colours, one line a step.
sed 's/\x1b\[[0-9;]*m//g' "$work/compliance.raw" | tr '\r' '\n' >"$work/compliance.txt"
grep -v -E '^Step [0-9]+: .*\.\.\.$|^ *Passed Step|^$' "$work/compliance.txt"
echo "$(grep -c '^ *Passed Step' "$work/compliance.txt") steps passed, $(grep -c '^ *Failed' "$work/compliance.txt") failed"
if [ $compliance -ne 0 ] || ! grep -q 'passed all compliance checks' "$work/compliance.txt"; then
    echo "test-runners: FAIL: compliance"
    status=1
fi

# One game at a time: a match of bullet clocks judged to the millisecond
# must not be starved by its own other games.
echo "== 20 games at 1+0.01 against Play level 5"
cd "$work" || exit 1
"$fastchess" -engine cmd="$engine" name=Quarvel dir="$games" \
    -engine cmd="$engine" name=Quarvel-level5 "option.Play level=5" dir="$games" \
    -each tc=1+0.01 option.Hash=16 \
    -openings file="$repo/data/pgn/engine-games.pgn" format=pgn plies=8 order=random -srand 1 \
    -rounds 10 -repeat -concurrency 1 -strict -ratinginterval 0 -autosaveinterval 0 \
    -log file="$work/match.log" level=warn append=false \
    -pgnout file="$work/match.pgn" timeleft=true append=false >"$work/match.txt" 2>&1
match=$?
played=$(grep -c '^\[Result ' "$work/match.pgn" 2>/dev/null)
ends=$(sed -n 's/^\[Termination "\(.*\)"\]/\1/p' "$work/match.pgn" 2>/dev/null | sort | uniq -c | tr -s ' ' | tr '\n' ',')
echo "games: ${played:-0}; endings:${ends%,}"
grep -a -E 'Elo|Games:' "$work/match.txt" | tail -n 2
# Time left after each move, the lowest of the match.
low=$(grep -o 'tl=[0-9.]*s' "$work/match.pgn" 2>/dev/null | tr -d 'tl=s' | sort -g | head -n 1)
echo "lowest time left after a move: ${low:-?} s"
bad=$(grep -a -i -E 'loses on time|illegal|disconnect|stall|crash|warn' "$work/match.log" "$work/match.txt" |
    grep -a -v -E 'Timeouts: 0|Crashed: 0')
# Without adjudication every game ends by the rules ("normal").
abnormal=$(grep '^\[Termination ' "$work/match.pgn" 2>/dev/null | grep -c -v '"normal"')
if [ $match -ne 0 ] || [ "${played:-0}" -lt 20 ] || [ "$abnormal" -ne 0 ] || [ -n "$bad" ]; then
    [ -n "$bad" ] && echo "$bad"
    echo "test-runners: FAIL: match (fastchess exit $match; see $work/match.log, $work/match.pgn)"
    status=1
fi
[ $status -eq 0 ] && echo "test-runners: ok"
exit $status
