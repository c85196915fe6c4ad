#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the app need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config git openssl ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-httpserver-dev libqt6sql6-sqlite qt6-websockets-dev qt6-svg-dev qt6-multimedia-dev qt6-tools-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qtqml qml6-module-qtmultimedia qml6-module-qtquick-dialogs
  qml6-module-qt5compat-graphicaleffects
  qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins
  qcoro-qt6-dev
  libsecret-1-dev gnome-keyring dbus dbus-x11 libsecret-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav libgstreamer1.0-dev
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev libx264-dev ffmpeg
  libespeak-ng-dev espeak-ng-data espeak-ng libsndfile1-dev libqrencode-dev libicu-dev
  libzbar-dev libjpeg-dev
  fonts-noto-cjk fonts-material-design-icons-iconfont qt6-translations-l10n
  qml6-module-qt-labs-folderlistmodel qt6-xdgdesktopportal-platformtheme qt6-gtk-platformtheme
  xvfb xauth
)

stamp=/var/lib/apt/periodic/pomelaro-update-stamp
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +360 2>/dev/null)" ]; then
  $SUDO apt-get update -q
  $SUDO mkdir -p "$(dirname "$stamp")" && $SUDO touch "$stamp"
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
