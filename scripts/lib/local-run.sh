# How the run command (scripts/run.sh) starts the local stand-ins; the window test of the local run
# (tests/window/local-run.test.mjs) starts them the same way from here.
#
# local_service_args <data folder>: sets the array local_service_args to the stand-in game
# service's arguments for a user's data folder: the accounts and what was played kept there, the
# official catalogue, room games relayed through a [Relay] section (so that each player's launcher
# reports the game's end), every room game played out by the stand-in engine in 3 s, the side of
# the first seated player winning, and the link that a password-reset mail carries
# (sim/service/README.md).
local_service_args() {
  local folder=$1
  local_service_args=(--accounts-file "$folder/accounts.json" --state-dir "$folder" --official-maps
    --room-relay ini --play-out 3000 --reset-link http://localhost:5173/reset)
}
# The launcher's environment, which its engine runs inherit: a spawned game nothing else steers (a
# campaign mission) ends won (sim/engine/README.md).
local_engine_env=(QELM_SIM_EXIT=10)
