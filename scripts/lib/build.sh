# Sourced by the scripts that build: configure_once <folder> <cmake settings...> configures the
# folder only when it has no build files yet or was configured with other settings. Ninja
# configures again by itself when a CMakeLists.txt changes, so an unchanged folder costs nothing.
configure_once() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/configured-with" 2>/dev/null)" != "$*" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    echo "$*" > "$dir/configured-with"
  fi
}

# Settings every build of the scripts passes. Unity batches compile a target's files a few at a
# time as one, so the headers and templates they share (JSON, GoogleTest) are compiled once per
# batch instead of once per file: about half the compile time of a fresh build.
unity_build=-DCMAKE_UNITY_BUILD=ON
# The launcher with its test hooks, as 10-native, 45-client and 50-window build it: optimised,
# with line tables only (enough for stack traces; full debug information costs a third more).
native_build=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "$unity_build" -DQELM_TEST_HOOKS=ON)

# The clang build with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage:
# 20-sanitizers runs its tests and scripts/fuzz.sh (60-fuzz) its fuzz targets, one build for both.
asan_dir=build-asan
configure_asan_build() {
  configure_once "$asan_dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DQELM_BUILD_LAUNCHER=OFF -DQELM_SANITIZE=address,undefined -DQELM_FUZZ=ON -DQELM_TEST_HOOKS=ON "$unity_build"
}
