#!/usr/bin/env bash
# The game-service client, session, server nodes and sign-in pages in Debian's chromium against
# the stand-in service, which the tests start themselves (their unit tests run in 40-web); then
# the launcher's real window against the stand-in service, one test file at a time.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
. scripts/lib/build.sh
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

for dir in web sim/service; do
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "45-client: installing packages in $dir"
    npm --prefix "$dir" ci --no-audit --no-fund
  fi
done

echo "45-client: pages against the stand-in service"
# The files run one after another on one port, so the page is built once for all of them.
page=$(mktemp -d)
trap 'rm -rf "$page"' EXIT
port=$(cd web && node tests/client/preparePage.mjs "$page")
(cd web && QELM_CLIENT_PAGE="$page" QELM_CLIENT_PORT="$port" \
  node --test --test-concurrency=1 --test-reporter=spec tests/client/)

echo "45-client: page modules in chromium against the stand-in service"
(cd web && npx vitest run -c vitest.stack.config.ts --reporter=default)

# The launcher's real window against the stand-in service. Its page must be built for the local
# service (only that build's policy also admits the stand-in's second node on 127.0.0.2:7350),
# so this is a build folder of its own with QELM_WEB_MODE=local-service and the stand-in engine
# beside the launcher; the compiler cache gives it build/'s objects for every other file. The web
# sources were type-checked by 40-web (and build/), so its web step only builds the page.
configure_once build-client "${native_build[@]}" -DQELM_WEB_MODE=local-service \
  -DQELM_BUILD_TESTS=OFF -DQELM_BUILD_SIM=ON -DQELM_WEB_TYPECHECK=OFF
cmake --build build-client -j"$(nproc)" --target qelm80z-launcher qelm80z_sim

# window_test <file in tests/window> [how]: one window test against that launcher, under a
# virtual display and a private session bus, with a window manager unless `how` is `bare`.
window_test() {
  echo "45-client: $1"
  manager=tests/window/with-window-manager.sh
  [ "${2:-}" = bare ] && manager=
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    $manager node --test-reporter=spec "tests/window/$1" "$PWD/build-client/qelm80z-launcher"
}

# Registration and sign-in.
window_test sign-in.test.mjs
# Every page, the busy room and the dialogs at 1280x800 and 1120x700 in both languages: nothing
# past the window or cut, words whole; QELM_LAYOUT_GALLERY keeps the screenshots.
window_test layout.test.mjs
# The dialogs and menus worked with real clicks and keys: the diagnostics copied to the desktop's
# clipboard, Tab in the settings dialog, the action menu and the node list.
window_test dialogs.test.mjs
# The game road with the stand-in engine, and its replays.
window_test game-road.test.mjs
window_test replays.test.mjs
# Map files dropped on the window upload and install.
window_test maps.test.mjs
# A direct message to the window in the background: a desktop notification on a fake
# notification server of the test's session bus, and the window manager's urgency hint.
window_test direct-message.test.mjs
# A room's game: a bot readies, the user starts, the stand-in engine runs once, the room opens again.
window_test room-game.test.mjs
# The local run as the run command starts it (scripts/lib/local-run.sh, no test controls): a room
# against computer players, a room of two users in two launcher windows, a quick match and a
# campaign mission each end by themselves with their result; statistics, the replay and the map's
# figures agree. A friend and a conversation made in the rail; then the run restarted (quit and
# SIGTERM, then Ctrl+C and SIGKILL) shows the same statistics, replays, map figures, friend and
# lines; QELM_LOCAL_RUN_SHOTS keeps the screenshots.
window_test local-run.test.mjs
# A relay game whose engine the relay lost: offered, taken over, its removed map installed again.
window_test rejoin.test.mjs
# The online road as a player lives it: registration and the tray, a bot's room in the live lobby,
# a room game with the window hidden in play, the result, replay and statistics, a killed engine
# rejoined after a restart, a quick match, and a friend's direct messages to the hidden and the minimized window.
window_test online-road.test.mjs
# Step 6 of that road on a service of two nodes: the user's node stops answering, the page moves
# to the other node and stays signed in.
window_test node-failover.test.mjs
# The lobby under a crowd (500 rooms, a busy room stream, 200 friends, 1,000 direct messages):
# every key answered and the table filtered right, every message counted, the page back to normal
# after the crowd (its speed and memory are figures of bench/crowd).
window_test crowd.test.mjs
# Engine runs under load: normal ends, crashes, stops from the page, kills from outside and two
# spawns at once, each with exactly one exit, and the launcher's descriptors, threads, memory and
# work folders back where they were. QELM_SOAK_RUNS=1000 runs the full soak (about 5 minutes).
window_test engine-soak.test.mjs bare
# The service stopped hard and started again during a room's relay game.
window_test service-restart.test.mjs
