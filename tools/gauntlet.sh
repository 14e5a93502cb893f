#!/usr/bin/env bash
# A gauntlet of the engine with "Search modern" against Debian's Stockfish limited to
# UCI_Elo 2000 and 2400 and against Toga II (binaries in /usr/games), under fastchess,
# two games at a time, openings from ../shared/data/8moves_v3.epd (or SPRT_OPENINGS).
# Prints each opponent's result: games, score and Elo with its error.
#   gauntlet.sh ENGINE [GAMES_PER_OPPONENT] [TC]
# GAMES_PER_OPPONENT defaults to 200, TC (clock+increment, seconds) to 10+0.1.
set -euo pipefail
[ $# -ge 1 ] || { sed -n 2,7p "$0"; exit 2; }
engine=$(realpath "$1") games=${2:-200} tc=${3:-10+0.1}
here=$(cd "$(dirname "$0")" && pwd)
runner=$(realpath "${SPRT_FASTCHESS:-$(bash "$here/../../shared/tools/fastchess.sh" | tail -1)}")
openings=$(realpath "${SPRT_OPENINGS:-$here/../../shared/data/8moves_v3.epd}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
play() {  # name, then the opponent's engine arguments
  local name=$1
  shift
  if ! (cd "$work" && "$runner" -engine cmd="$engine" name=zarnik option.Search=modern option.Hash=16 \
    -engine "$@" name="$name" -each tc="$tc" -rounds $((games / 2)) -games 2 -repeat -concurrency 2 -recover \
    -openings file="$openings" format=epd order=random) >"$work/$name.log" 2>&1; then
    tail -20 "$work/$name.log"
    echo "gauntlet: the runner failed against $name"
    return 1
  fi
  echo "== $name"
  grep -E '^(Results|Elo|Games|Ptnml|WDL|LOS)' "$work/$name.log" | tail -6
}
for path in /usr/games/stockfish /usr/games/toga2; do
  [ -x "$path" ] || { echo "gauntlet: $path is missing (apt-get install stockfish toga2)"; exit 1; }
done
play stockfish-2000 cmd=/usr/games/stockfish option.UCI_LimitStrength=true option.UCI_Elo=2000
play stockfish-2400 cmd=/usr/games/stockfish option.UCI_LimitStrength=true option.UCI_Elo=2400
play toga2 cmd=/usr/games/toga2
