#!/usr/bin/env bash
# Plays a short match under a real UCI match runner and fails on any game lost to time,
# a stalled or lost connection, an illegal move or a crash.
#   match.sh RUNNER ENGINE [OPPONENT] [GAMES] [MOVETIME_S | tc=CONTROL] [TIMEMARGIN_MS]
# A time control such as tc=2+0.05 (clock plus increment, in seconds) replaces the move time.
# RUNNER is the fastchess binary (tools/fastchess.sh in the shared folder builds it).
# Without OPPONENT the engine plays a copy of itself. Openings: tests/data/openings.epd,
# or the EPD file in MATCH_OPENINGS; MATCH_VARIANT=fischerandom plays Chess960
# (match960.sh).
set -euo pipefail
runner=$1 engine=$2 opponent=${3:-} games=${4:-16} movetime=${5:-0.1} margin=${6:-100}
timing="st=$movetime"
case $movetime in tc=*) timing=$movetime ;; esac
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$opponent" ]; then
  cp "$engine" "$work/opponent"
  opponent=$work/opponent
fi
"$runner" -engine cmd="$engine" name=zarnik -engine cmd="$opponent" name=opponent \
  -each "$timing" timemargin="$margin" -rounds $((games / 2)) -games 2 -concurrency 2 -recover \
  -variant "${MATCH_VARIANT:-standard}" \
  -openings file="${MATCH_OPENINGS:-$here/../data/openings.epd}" format=epd order=sequential -maxmoves 120 \
  -pgnout file="$work/games.pgn" >"$work/log" 2>&1 || { cat "$work/log"; echo "match: the runner failed"; exit 1; }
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
