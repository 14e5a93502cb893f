#!/usr/bin/env bash
# A short Chess960 match under a real UCI match runner (match.sh with -variant
# fischerandom): fails on any game lost to time, a stalled or lost connection, an
# illegal move or a crash.
#   match960.sh RUNNER ENGINE [OPPONENT] [GAMES] [MOVETIME_S] [TIMEMARGIN_MS]
# Openings: tests/data/chess960_openings.epd, Chess960 start positions written by
# tests/robust/chess960_book.py; each is played twice, the colours exchanged.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
MATCH_VARIANT=fischerandom MATCH_OPENINGS="$here/../data/chess960_openings.epd" \
  exec "$here/match.sh" "$1" "$2" "${3:-}" "${4:-16}" "${5:-0.1}" "${6:-200}"
