#!/usr/bin/env bash
# A sequential probability ratio test of two builds, both with "Search modern", under
# fastchess: the candidate against the base until the test accepts either hypothesis
# (alpha = beta = 0.05) or the game limit is reached, two games at a time, openings
# from ../shared/data/8moves_v3.epd (or the EPD file in SPRT_OPENINGS). Prints the
# result: games, Elo with its error, and the LLR.
#   sprt.sh BASE CANDIDATE [ELO0 ELO1] [TC]
# ELO0 ELO1 default to 0 5; TC (clock+increment, seconds) to 10+0.1. SPRT_ROUNDS caps
# the game pairs (default 20000); SPRT_FASTCHESS names the runner (else
# ../shared/tools/fastchess.sh builds it once and prints its path).
set -euo pipefail
[ $# -ge 2 ] || { sed -n 2,10p "$0"; exit 2; }
base=$1 candidate=$2 elo0=${3:-0} elo1=${4:-5} tc=${5:-10+0.1}
here=$(cd "$(dirname "$0")" && pwd)
runner=${SPRT_FASTCHESS:-$(bash "$here/../../shared/tools/fastchess.sh" | tail -1)}
openings=$(realpath "${SPRT_OPENINGS:-$here/../../shared/data/8moves_v3.epd}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner writes its settings into its working folder: it runs in the temporary one,
# with absolute paths.
base=$(realpath "$base") candidate=$(realpath "$candidate") runner=$(realpath "$runner")
(cd "$work" && "$runner" \
  -engine cmd="$candidate" name=candidate option.Search=modern \
  -engine cmd="$base" name=base option.Search=modern \
  -each tc="$tc" option.Hash=16 -rounds "${SPRT_ROUNDS:-20000}" -games 2 -repeat -concurrency 2 -recover \
  -openings file="$openings" format=epd order=random \
  -sprt elo0="$elo0" elo1="$elo1" alpha=0.05 beta=0.05 \
  -pgnout file="$work/games.pgn") >"$work/log" 2>&1 || { tail -30 "$work/log"; echo "sprt: the runner failed"; exit 1; }
# The runner's last summary: the games, the Elo with its error, the LLR and the verdict.
summary=$(grep -n '^Results of candidate vs base' "$work/log" | tail -1 | cut -d: -f1)
tail -n +"${summary:-1}" "$work/log" | grep -E '^(Results|Elo|SPRT|LLR|Games|Ptnml|Penta|WDL|LOS|H[01] was accepted)' ||
  tail -20 "$work/log"
