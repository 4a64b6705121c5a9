# How the run command (scripts/run.sh) starts the local stand-ins; the window test of the local run
# (tests/window/local-run.test.mjs) starts them the same way from here.
#
# The stand-in game service's flags, beside those naming the user's own files: the official
# catalogue, room games relayed through a [Relay] section (so that each player's launcher reports
# the game's end), and every room game played out by the stand-in engine in 3 s, the side of the
# first seated player winning (sim/service/README.md).
local_service_flags=(--official-maps --room-relay ini --play-out 3000)
# The launcher's environment, which its engine runs inherit: a spawned game nothing else steers (a
# campaign mission) ends won (sim/engine/README.md).
local_engine_env=(QELM_SIM_EXIT=10)
