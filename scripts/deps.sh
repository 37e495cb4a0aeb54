#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the benchmarks and the fuzzers need.
# With "run", only what ./run.sh needs to build the program and show its windows.
# Safe to run again: packages already present are left as they are.
# Usage: scripts/deps.sh [run]
set -euo pipefail

# Building the program (a configure also looks for GoogleTest) and what it opens at run time:
# Qt's Russian dialog texts, libzip, and the fonts the windows name.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libsqlite3-dev libzip-dev zlib1g-dev libxlsxwriter-dev libpq-dev
  libgtest-dev libgmock-dev
  fonts-liberation fonts-dejavu-core
)

PACKAGES=(
  "${RUN_PACKAGES[@]}"
  clang libclang-rt-14-dev
  sqlite3 zip unzip
  libbenchmark-dev
  python3 python3-dbf python3-dbfread pgdbf
  # printed protocols read back as text (pdftotext) and as pictures (pdftoppm)
  poppler-utils
  # the export's files read by other programs: the workbook by openpyxl, the SPSS syntax by PSPP
  python3-openpyxl pspp
  xvfb xauth x11-apps x11-utils imagemagick xdotool
  strace
  # scripts/windows-check: the file layer built for Windows and run under wine
  g++-mingw-w64-x86-64-posix wine wine64
  # a PostgreSQL server for the tests of server data roots
  postgresql
  # scripts/package-check (the .deb and its checks) and scripts/make-icons
  dpkg-dev file desktop-file-utils librsvg2-bin
)

case "${1:-}" in
  "") ;;
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  *) echo "usage: scripts/deps.sh [run]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "deps: missing packages: ${missing[*]}" >&2
  echo "deps: run as root:  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
