# Sourced by every script from the checkout's root. The Node that scripts/setup-node.sh placed
# in the checkout (when the system's is too old) comes first on PATH, for the scripts, npm and
# the builds they start.
if [ -x "$PWD/.cache/node/bin/node" ]; then
  case ":$PATH:" in
    *":$PWD/.cache/node/bin:"*) ;;
    *) PATH="$PWD/.cache/node/bin:$PATH"; export PATH ;;
  esac
fi

# With ccache, one compiler cache in the checkout serves all its build folders, so that a folder
# that differs from another in a few settings compiles only the files those settings change.
# Used only for folders configured from now on; a cache the caller chose is kept.
if command -v ccache > /dev/null; then
  CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
  CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  CCACHE_NOHASHDIR=1
  CMAKE_C_COMPILER_LAUNCHER=ccache
  CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_DIR CCACHE_BASEDIR CCACHE_NOHASHDIR CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
fi
