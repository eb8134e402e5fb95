#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with. Safe to run repeatedly:
# only missing packages are installed.
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config clang clang-format libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libqt6dbus6 libgl-dev libqt6svg6
    unixodbc unixodbc-dev odbc-postgresql tdsodbc
    postgresql postgresql-15 postgresql-15-orafce postgresql-contrib
    libpugixml-dev libexpat1-dev libzip-dev libprotobuf-dev protobuf-compiler libssl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xdotool imagemagick
    bc python3 # the import pictures' timings and the close button of a window without a window manager
    systemd # systemd-analyze checks the example service unit (the test is skipped without it)
    faketime tzdata # the scheduler's end-to-end tests move the service's clock and zone
    e2fsprogs # chattr makes a file that cannot be removed for the fault tests (skipped without it)
    strace # the shared-folder tests trace which files the program opens
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
