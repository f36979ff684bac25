# Shared by scripts/test and scripts/run: one build directory, compiler cache outside the tree.
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zorbel-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Without these ccache passes over every file compiled with a precompiled header.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# Paths inside the checkout are hashed relative to it, so a clone in another folder (CI's, a second
# work tree) reuses what this one compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

configure_and_build() {
  cmake -S . -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DZORBEL_WERROR="${ZORBEL_WERROR:-OFF}" \
    -DZORBEL_DEBUG_INFO="${ZORBEL_DEBUG_INFO:-full}" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}
