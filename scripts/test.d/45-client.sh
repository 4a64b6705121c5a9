#!/bin/sh
# The game-service client, session, server nodes and sign-in pages in Debian's chromium against
# the stand-in service, which the tests start themselves. (Their unit tests run in 40-web.)
set -eu
cd "$(dirname "$0")/../.."
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

for dir in web sim/service; do
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "45-client: installing packages in $dir"
    npm --prefix "$dir" ci --no-audit --no-fund
  fi
done

echo "45-client: pages against the stand-in service"
(cd web && node --test --test-concurrency=1 --test-reporter=spec tests/client/)

echo "45-client: page modules in chromium against the stand-in service"
(cd web && npx vitest run -c vitest.stack.config.ts --reporter=default)

# The launcher's real window registers and signs in against the stand-in service. Its page must
# be built for the local service (only that build's policy also admits the stand-in's second node
# on 127.0.0.2:7350), so this uses its own build folder with QELM_WEB_MODE=local-service and builds
# the launcher with the stand-in engine beside it.
echo "45-client: the launcher window against the stand-in service"
# The stand-in engine goes beside it, for a room's game.
cmake -S . -B build-client -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_WEB_MODE=local-service -DQELM_TEST_HOOKS=ON \
  -DQELM_BUILD_TESTS=OFF -DQELM_BUILD_SIM=ON > build-client.configure.log 2>&1 || {
  cat build-client.configure.log; exit 1; }
cmake --build build-client -j"$(nproc)" --target qelm80z-launcher qelm80z_sim
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/sign-in.test.mjs "$PWD/build-client/qelm80z-launcher"
# Every page, the busy room and the dialogs at 1280x800 and 1120x700 in both languages: nothing
# past the window or cut, words whole; QELM_LAYOUT_GALLERY keeps the screenshots.
echo "45-client: the window as a person sees it"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/layout.test.mjs "$PWD/build-client/qelm80z-launcher"
echo "45-client: the game road in the launcher window with the stand-in engine"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/game-road.test.mjs "$PWD/build-client/qelm80z-launcher"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/replays.test.mjs "$PWD/build-client/qelm80z-launcher"
# Map files dropped on the window upload and install.
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/maps.test.mjs "$PWD/build-client/qelm80z-launcher"
# A direct message to the window in the background: a desktop notification on a fake
# notification server of the test's session bus, and the window manager's urgency hint.
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/direct-message.test.mjs "$PWD/build-client/qelm80z-launcher"
# A room's game: a bot readies, the user starts, the stand-in engine runs once, the room opens again.
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/room-game.test.mjs "$PWD/build-client/qelm80z-launcher"
# A relay game whose engine the relay lost: offered, taken over, its removed map installed again.
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/rejoin.test.mjs "$PWD/build-client/qelm80z-launcher"
# The online road as a player lives it: registration and the tray, a bot's room in the live lobby,
# a room game with the window hidden in play, the result, replay and statistics, a killed engine
# rejoined after a restart, a quick match, and a friend's direct messages to the hidden and the minimized window.
echo "45-client: the online road in the launcher window"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/online-road.test.mjs "$PWD/build-client/qelm80z-launcher"
# Step 6 of that road on a service of two nodes: the user's node stops answering, the page moves
# to the other node and stays signed in.
echo "45-client: the user's node stops answering in the launcher window"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/node-failover.test.mjs "$PWD/build-client/qelm80z-launcher"
# The lobby under a crowd (500 rooms, a busy room stream, 200 friends, 1,000 direct messages):
# every key answered and the table filtered right, every message counted, the page back to normal
# after the crowd (its speed and memory are figures of bench/crowd).
echo "45-client: the lobby under a crowd in the launcher window"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/crowd.test.mjs "$PWD/build-client/qelm80z-launcher"
# Engine runs under load: normal ends, crashes, stops from the page, kills from outside and two
# spawns at once, each with exactly one exit, and the launcher's descriptors, threads, memory and
# work folders back where they were. QELM_SOAK_RUNS=1000 runs the full soak (about 5 minutes).
echo "45-client: engine runs under load in the launcher window"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node --test-reporter=spec tests/window/engine-soak.test.mjs "$PWD/build-client/qelm80z-launcher"
# The service stopped hard and started again during a room's relay game.
echo "45-client: the service restarted during a room's relay game"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  tests/window/with-window-manager.sh node --test-reporter=spec tests/window/service-restart.test.mjs "$PWD/build-client/qelm80z-launcher"
