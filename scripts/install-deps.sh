#!/usr/bin/env bash
# Installs the Debian 12 packages Kestrelon needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev libqt6svg6
  # the translations: lupdate and lrelease, and Qt's own German and others
  qt6-l10n-tools qt6-translations-l10n
  qt6-qpa-plugins libgl-dev libasio-dev libcanberra-dev libgtest-dev libsqlite3-dev libssl-dev
  # the desktop keyring: QtKeychain, and libsecret, which it loads at run time
  qtkeychain-qt6-dev libsecret-1-0
  # the metrics endpoint
  prometheus-cpp-dev libmicrohttpd-dev libdeflate-dev
  # the control socket's JSON and the push alerts' bodies; their HTTP
  nlohmann-json3-dev libcurl4-openssl-dev
  # the hosts file (YAML) and the journal's structured fields
  libyaml-cpp-dev libsystemd-dev
  # the Debian package: manual pages, dependencies from the binaries, its checks
  scdoc dpkg-dev file lintian appstream man-db libcap2-bin
  # run: sound themes and the Qt Multimedia back end
  sound-theme-freedesktop gstreamer1.0-plugins-base
  # tests: a desktop with a tray, network namespaces, an SMTP server, tools
  xvfb xauth trayer xdotool x11-utils imagemagick iproute2 fping
  # a StatusNotifierItem tray and a keyring on a private session bus
  xfce4-panel dbus dbus-bin gnome-keyring libsecret-tools
  # a notification service on a private session bus
  python3-dbusmock
  # what a screen reader sees: the AT-SPI bus and its Python client
  at-spi2-core python3-pyatspi
  # the status page in a real browser, driven through WebDriver
  chromium chromium-driver
  python3-aiosmtpd openssl apprise desktop-file-utils procps prometheus prometheus-alertmanager curl
  # fuzzing: clang 15 compiles Asio's coroutines; llvm-15 symbolizes findings
  clang-15 libfuzzer-15-dev llvm-15
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
