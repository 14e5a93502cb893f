#!/bin/sh
# Installs, from the system's own package archive, what building the engine needs, or
# what building it and running its default tests needs; only the packages that are
# missing, and nothing when none is. Made for Debian 12 and the systems built on it
# (apt-get and dpkg); run as root or as a user who may use sudo.
#
#   tools/prerequisites.sh build   g++, cmake (3.25 or newer), make, and the Fathom
#                                  library through which the engine reads tablebases
#   tools/prerequisites.sh tests   those, and GoogleTest (unit tests), python3 (the
#                                  session, live, robustness and python-chess scripts),
#                                  node and npm (the chess.js referee of the self-play
#                                  games), valgrind and polyglot (the engine behind the
#                                  xboard adapter)
set -eu

build="g++ cmake make libfathom-dev"
tests="libgtest-dev python3 nodejs npm valgrind polyglot"

case "${1:-}" in
  build) wanted=$build ;;
  tests) wanted="$build $tests" ;;
  *)
    echo "usage: $0 build|tests" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "$0: no apt-get here; install these packages (or your system's equivalents) by hand: $wanted" >&2
  exit 1
fi

# A package counts as there when what it provides is there, however it came (a program
# on PATH, a library's header); nodejs from another archive, for one, brings npm along.
present() {
  case $1 in
    g++ | cmake | make | python3 | npm | valgrind) command -v "$1" >/dev/null 2>&1 ;;
    nodejs) command -v node >/dev/null 2>&1 ;;
    polyglot) command -v polyglot >/dev/null 2>&1 || [ -x /usr/games/polyglot ] ;;
    libgtest-dev) [ -f /usr/include/gtest/gtest.h ] || [ -f /usr/local/include/gtest/gtest.h ] ;;
    libfathom-dev) [ -f /usr/include/tbprobe.h ] || [ -f /usr/local/include/tbprobe.h ] ;;
    *) false ;;
  esac || [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

missing=""
for package in $wanted; do
  present "$package" || missing="$missing $package"
done
if [ -z "$missing" ]; then
  exit 0
fi

as_root=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "$0: these packages are missing and installing them needs root (or sudo):$missing" >&2
    exit 1
  fi
  as_root=sudo
fi
echo "Installing:$missing"
$as_root apt-get update -q </dev/null
# One word per package. The input stays with the caller: a command piped into the
# README's first line is meant for the engine.
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $missing </dev/null
