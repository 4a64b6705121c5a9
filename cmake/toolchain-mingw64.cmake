# Cross build for 64-bit Windows with mingw-w64 (posix thread model, so that
# std::thread and std::mutex work). Tests run under wine through the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QELM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QELM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QELM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QELM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QELM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# nlohmann-json is header-only: the host's headers serve both builds.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw/nlohmann_json CACHE PATH "")

# Self-contained programs: no libgcc, libstdc++ or winpthread DLLs to carry.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# zlib from Debian's mingw build, linked in: Windows itself has no zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
