#!/usr/bin/env bash
# Installs the build dependencies (Debian 12) that are missing, builds the
# program and its launcher (nothing else: the tests and benches build with the
# README's test command) and starts the program on the data folder beside the
# build's bin folder (build/data). An existing data folder is kept, so a second
# run opens the same shop; with every package there and nothing changed it asks
# the package manager nothing and builds nothing, and starts in seconds.
#
#   --fresh-data   start on a new, empty data folder; the existing one is
#                  moved aside to build/data-<date>-<time>, never deleted.
set -euo pipefail
cd "$(dirname "$0")/.."

NOVOS_DADOS=0
for arg in "$@"; do
    case "$arg" in
        --fresh-data) NOVOS_DADOS=1 ;;
        -h|--help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "setup_and_run.sh: unknown option: $arg" >&2; exit 2 ;;
    esac
done

# The packages to build and run with; .ci/run installs the same ones and the
# CI tools.
PACOTES=(
    build-essential cmake pkg-config qt6-base-dev libqt6sql6-sqlite qt6-serialport-dev
    libqrcodegencpp-dev libssl-dev libgl-dev libcups2-dev openssl zbar-tools ninja-build
    fonts-dejavu-core fonts-noto-color-emoji python3-xmlschema strace poppler-utils fonts-liberation libsqlite3-dev
    qt6-translations-l10n
)

# Only what is not installed goes to the package manager, index update
# included: with every package there, it is not asked at all.
instalados="$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PACOTES[@]}" 2>/dev/null || true)"
EM_FALTA=()
for p in "${PACOTES[@]}"; do
    grep -qxF "$p installed" <<<"$instalados" || EM_FALTA+=("$p")
done
if [ "${#EM_FALTA[@]}" -gt 0 ]; then
    echo "setup_and_run.sh: installing ${EM_FALTA[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${EM_FALTA[@]}"
fi

# Configured once; the build itself configures again when a CMake file changed,
# and builds only what changed.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target TarveloPOS_App TarveloPOS

# A throwaway document-signing key for this test installation ("chaves de
# teste"); a certified installation puts the producer's key here instead, or
# names it in TARVELO_CHAVE_ASSINATURA.
if [ ! -f build/chave_assinatura.pem ] && [ -z "${TARVELO_CHAVE_ASSINATURA:-}" ]; then
    (umask 077; openssl genrsa -out build/chave_assinatura.pem 1024 2>/dev/null)
fi

if [ "$NOVOS_DADOS" = 1 ] && [ -e build/data ]; then
    guardada="build/data-$(date +%Y%m%d-%H%M%S)"
    while [ -e "$guardada" ]; do guardada="$guardada-1"; done
    mv build/data "$guardada"
    echo "setup_and_run.sh: the previous data folder is kept in $guardada"
fi
exec build/bin/TarveloPOS_App
