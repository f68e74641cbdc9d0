# Installs the Debian packages the build, the demo and the tests need (once).
# Source it and call tavro_deps; runs apt-get as root or through sudo.
# The label renderer draws barcodes with libzint and texts with DejaVu Sans; its tests
# read the barcodes back with zxing-cpp (libzxing-dev, tests only).
TAVRO_PACKAGES=(cmake ninja-build g++ pkg-config python3 qt6-base-dev libqt6sql6-psql qt6-serialport-dev
  libgl-dev libcups2-dev libzint-dev fonts-dejavu-core postgresql postgresql-client socat xvfb xauth poppler-utils
  clang-format libzxing-dev dpkg-dev lintian fakeroot file clang libclang-rt-14-dev)

tavro_deps() {
  local missing=() p
  for p in "${TAVRO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: apt-get install ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # A plain install must not start or create the system's own cluster.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# tavro_build BUILD_DIR [cmake options...]
# TAVRO_JOBS limits the build's parallel jobs (default: every core); ccache is used when
# it is installed.
tavro_build() {
  local dir=$1; shift
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$TAVRO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "${TAVRO_JOBS:-$(nproc)}"
}

# tavro_build_fuzz BUILD_DIR [cmake options...]: the fuzz targets (clang, libFuzzer,
# AddressSanitizer, UBSan).
tavro_build_fuzz() {
  local dir=$1; shift
  tavro_build "$dir" -DTAVRO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang "$@"
}
