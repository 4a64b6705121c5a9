#!/usr/bin/env bash
# Everything but the desktop shell, built for 64-bit Windows with mingw-w64
# and tested under wine: the command bodies, the dispatcher, the
# configuration and the Windows platform services.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
. scripts/lib/build.sh
dir=build-win
jobs=$(nproc)

export WINEPREFIX="$PWD/$dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# A fresh prefix for every run, served by one wineserver that stays up while
# the build discovers the tests and ctest runs them.
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wineserver" -p >/dev/null 2>&1
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
"$wine" wineboot --init >"$dir/wineboot.log" 2>&1 || { cat "$dir/wineboot.log"; exit 1; }

# Optimised without debug information, which only slows the static links;
# -O2 rather than -O3, where mingw's GCC 12 warns falsely (-Wrestrict).
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DQELM_BUILD_LAUNCHER=OFF -DQELM_BUILD_SIM=OFF "$unity_build" \
  > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$jobs"

# Tests written for POSIX that do not carry over: fake engines as shell
# scripts, HOME and XDG variables, symbolic links, sparse files of
# terabytes, a case-sensitive file system, engine files without .exe, and the POSIX error texts they expect.
# The Windows forms of what they cover are tested in tests/windows.
posix_only=(
  'RetailSearch\.FollowsLinksToFolders'
  'MapStoreTest\.DroppedMaps'
  'LauncherSettingsWriter\.WritesTheExactForm'
  'SettingsFileTest\.(TheEngineBesideTheLauncherWins|StatusReportsTheEffectiveSettings|SetRetailStoresOnlyAFolderWithTheMarker)'
  'EngineSettings\.(LookupIgnoresCaseAndPrefersTheExactName|FailedRenameLeavesNoSideFile|ReadsOverTheWriteLimitAreRefusedWithoutReadingThem)'
  'ContentCommands\.'
  'Probe\.'
  'ProbeCommand\.'
  'RunAndCapture\.'
  'EngineConfig\.EscapesBackslashesThenQuotes'
  'BuildDescription\.CommandUsesTheEngineBesideTheLauncher'
)
exclude="^($(IFS='|'; echo "${posix_only[*]}"))"
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 --label-exclude "^window$" \
  --exclude-regex "$exclude"
