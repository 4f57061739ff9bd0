#!/usr/bin/env bash
# Installs the build dependencies (Debian 12), builds TarveloPOS and starts it
# on a fresh data folder beside the build's bin folder.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    build-essential cmake pkg-config qt6-base-dev libqt6sql6-sqlite qt6-serialport-dev \
    libqrcodegencpp-dev libssl-dev libgl-dev libcups2-dev openssl zbar-tools ninja-build \
    fonts-dejavu-core fonts-noto-color-emoji python3-xmlschema

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

# A throwaway document-signing key for this test installation ("chaves de
# teste"); a certified installation puts the producer's key here instead, or
# names it in TARVELO_CHAVE_ASSINATURA.
if [ ! -f build/chave_assinatura.pem ] && [ -z "${TARVELO_CHAVE_ASSINATURA:-}" ]; then
    (umask 077; openssl genrsa -out build/chave_assinatura.pem 1024 2>/dev/null)
fi

# A fresh data folder for this run.
rm -rf build/data
exec build/bin/TarveloPOS_App
