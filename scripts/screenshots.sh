#!/usr/bin/env bash
# Makes the README's pictures of `tavlo gui` under a private Xvfb: the main window with a zam
# effect's property sheet (docs/tavlo-gui-window.png), the effect's editor
# (docs/tavlo-gui-editor.png) and the effect picker (docs/tavlo-gui-picker.png). Needs the build tree (bash scripts/demo.sh or the cmake/ninja
# lines of the README) and Debian's zam-plugins.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build gui_tests tavlo-app orvane orvane-scanner
mkdir -p docs
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
# The test main starts the X server; the effects come from /usr/lib/vst3 only.
XDG_CONFIG_HOME="$config" ORVANE_FIXTURE_DIR="" ORVANE_SCREENSHOT_DIR="$PWD/docs" \
  build/bin/gui_tests --gtest_filter='Screenshots.*' >/dev/null
ls -l docs/tavlo-gui-window.png docs/tavlo-gui-editor.png docs/tavlo-gui-picker.png
