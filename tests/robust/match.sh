#!/usr/bin/env bash
# Plays a short match under a real UCI match runner and fails on any game lost to time,
# a stalled or lost connection, an illegal move or a crash.
#   match.sh RUNNER ENGINE [OPPONENT] [GAMES] [MOVETIME_S | tc=CONTROL] [TIMEMARGIN_MS]
# A time control such as tc=2+0.05 (clock plus increment, in seconds) replaces the move time.
# RUNNER is the fastchess binary (tools/fastchess.sh in the shared folder builds it).
# Without OPPONENT the engine plays a copy of itself. Openings: tests/data/openings.epd,
# or the EPD file in MATCH_OPENINGS; MATCH_VARIANT=fischerandom plays Chess960
# (match960.sh). MATCH_OPTIONS adds UCI options for both sides, as the runner writes them
# (MATCH_OPTIONS="option.Search=modern").
set -euo pipefail
runner=$1 engine=$2 opponent=${3:-} games=${4:-16} movetime=${5:-0.1} margin=${6:-100}
timing="st=$movetime"
case $movetime in tc=*) timing=$movetime ;; esac
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner leaves its settings (config.json) in its working folder: it runs in the
# temporary one, so every path it gets is absolute (a bare name is looked up on PATH).
absolute() { case $1 in */*) realpath "$1" ;; *) command -v "$1" || echo "$1" ;; esac; }
runner=$(absolute "$runner") engine=$(absolute "$engine")
[ -z "$opponent" ] || opponent=$(absolute "$opponent")
openings=$(realpath "${MATCH_OPENINGS:-$here/../data/openings.epd}")
if [ -z "$opponent" ]; then
  cp "$engine" "$work/opponent"
  opponent=$work/opponent
fi
(cd "$work" && "$runner" -engine cmd="$engine" name=zarnik -engine cmd="$opponent" name=opponent \
  -each "$timing" timemargin="$margin" ${MATCH_OPTIONS:-} -rounds $((games / 2)) -games 2 -concurrency 2 -recover \
  -variant "${MATCH_VARIANT:-standard}" \
  -openings file="$openings" format=epd order=sequential -maxmoves 120 \
  -pgnout file="$work/games.pgn") >"$work/log" 2>&1 || { cat "$work/log"; echo "match: the runner failed"; exit 1; }
grep -E '^(Games|Player|  Timeouts|  Crashed)' "$work/log" || true
played=$(grep -c '^\[Termination ' "$work/games.pgn" || true)
bad=$(grep '^\[Termination ' "$work/games.pgn" | grep -v -E '"(normal|adjudication)"' || true)
crashes=$(grep -E '^  Crashed: [1-9]' "$work/log" || true)
if [ "$played" -ne "$games" ] || [ -n "$bad" ] || [ -n "$crashes" ]; then
  grep -E 'loses on time|illegal|stall|disconnect' "$work/games.pgn" "$work/log" | head -20 || true
  echo "match: $played of $games games played; bad endings:"
  printf '%s\n' "$bad" | sort | uniq -c
  exit 1
fi
echo "match: $games games, every one ended normally or by adjudication"
