#!/usr/bin/env bash
# Builds the Debian package zarnkrow_<version>_<arch>.deb: a Release build of
# the door alone laid out as Debian lays out games, packed by CPack's DEB
# generator with the dependencies dpkg-shlibdeps finds, then checked by
# lintian (which must report no errors). The .deb's path is the last line
# printed. ZARN_PACKAGE_DIR names the build folder (default build-package/).
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-dev gives dpkg-shlibdeps and dpkg-buildflags, file lets CPack find the
# binaries, lintian checks the result.
bash scripts/deps.sh dpkg-dev file lintian
build="${ZARN_PACKAGE_DIR:-build-package}"
rm -rf "$build/package"
# Debian's hardening flags, all of them (bind-now included).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZARN_TESTS=OFF -DZARN_GAMES_LAYOUT=ON \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/package/zarnkrow_*.deb)"
# Errors fail the build; warnings and notes are shown.
lintian --fail-on error "$deb"
echo "$deb"
