#!/usr/bin/env bash
# Developer entry point: set-up, build, demo and tests on Debian 12.
#   ./dev.sh demo    install what is needed, build, run hostsync on scratch data
#   ./dev.sh test    install what is needed, build with sanitizers, run every test
#   ./dev.sh build   build the release binaries into build/
#   ./dev.sh bench   build and run the benchmarks
#   ./dev.sh package build the Debian package in build-package/ and check it with lintian
#   ./dev.sh soak    build and put a fleet's load on one scratch server
#   ./dev.sh fuzz S  build the clang fuzz build, run every fuzz target for S seconds
# JOBS=N limits the parallel build and test jobs.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

packages=(g++ cmake ninja-build pkg-config libpq-dev postgresql qt6-base-dev libsodium-dev
          libgtest-dev clang libclang-rt-14-dev xvfb duktape)
# Only for building and checking the package.
package_tools=(dpkg-dev lintian desktop-file-utils)

install_packages() {  # install_packages [more packages...]
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir" ${JOBS:+-j "$JOBS"}
}

case "${1:-}" in
  build)
    install_packages
    build build -DCMAKE_BUILD_TYPE=Release
    ;;
  test)
    install_packages
    build build-asan -DHOSTSYNC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    # The data-layer tests talk to a scratch server started here and removed
    # afterwards, also when tests fail.
    source "$root/scripts/pgscratch.sh"
    pgscratch_start
    trap pgscratch_stop EXIT
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir build-asan --output-on-failure -j "${JOBS:-$(nproc)}"
    ;;
  demo)
    install_packages
    build build -DCMAKE_BUILD_TYPE=Release
    bash "$root/scripts/demo.sh" "$root/build"
    ;;
  bench)
    install_packages
    build build -DCMAKE_BUILD_TYPE=Release
    bash "$root/scripts/bench.sh" "$root/build"
    ;;
  package)
    install_packages "${package_tools[@]}"
    build build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
      "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2 -fstack-protector-strong" "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now"
    rm -f build-package/hostsync_*.deb
    (cd build-package && cpack -G DEB >/dev/null)
    deb=$(ls build-package/hostsync_*.deb)
    echo "== $deb"
    dpkg-deb -f "$deb"
    dpkg-deb -c "$deb"
    echo "== the polkit action names the installed program"
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/polkit-1/actions/org.hostsync.update-hosts.policy |
      grep 'exec.path'
    echo "== desktop-file-validate"
    desktop-file-validate packaging/hostsync.desktop
    echo "== lintian"
    # Errors fail the verb; warnings and notes are shown.
    lintian --fail-on error --tag-display-limit 0 --display-info "$deb"
    echo "package: $deb"
    ;;
  soak)
    install_packages
    build build -DCMAKE_BUILD_TYPE=Release
    bash "$root/scripts/soak.sh" "$root/build"
    ;;
  fuzz)
    seconds=${2:?usage: ./dev.sh fuzz SECONDS [TARGET...]}
    shift 2
    install_packages
    # Only the fuzz targets: the rest of a libFuzzer build is never run.
    cmake -S "$root" -B build-fuzz -G Ninja -DHOSTSYNC_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    ninja -C build-fuzz ${JOBS:+-j "$JOBS"} $(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
    bash "$root/scripts/fuzz.sh" "$root/build-fuzz" "$seconds" "$@"
    ;;
  *)
    sed -n '2,10p' "$0"
    exit 2
    ;;
esac
