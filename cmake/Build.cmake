# Project-wide compile settings and helpers.

set(QELM_WARNINGS -Wall -Wextra -Wpedantic -Werror)

if(QELM_SANITIZE)
  add_compile_options(-fsanitize=${QELM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QELM_SANITIZE})
endif()

if(QELM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# qelm_area_library(<target> [PLATFORM_SOURCES]): a static library of every
# .cpp in the calling folder, plus the posix/ or win32/ subfolder when asked.
function(qelm_area_library target)
  cmake_parse_arguments(ARG "PLATFORM_SOURCES" "" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_PLATFORM_SOURCES)
    if(WIN32)
      file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
    else()
      file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/posix/*.cpp)
    endif()
    list(APPEND sources ${platform_sources})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${QELM_WARNINGS})
  target_link_libraries(${target} PUBLIC nlohmann_json::nlohmann_json Threads::Threads)
endfunction()

# Writes <output>, a C++ source that holds the bytes of <input> (none when it
# does not exist) as `<data>` and their count as `<size>` in <namespace>, the
# two constants that <header> declares. The build reconfigures when <input>
# changes.
function(qelm_embed_file output input header namespace data size)
  set(bytes "0")
  set(count 0)
  if(EXISTS ${input})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
    file(READ ${input} hex HEX)
    file(SIZE ${input} count)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  endif()
  file(RELATIVE_PATH source_name ${PROJECT_SOURCE_DIR} ${input})
  file(CONFIGURE OUTPUT ${output} CONTENT [[
// Generated from @source_name@ by the build; do not edit.
#include "@header@"

namespace @namespace@ {
namespace {
const std::uint8_t embedded_bytes[] = {@bytes@};
}
const std::uint8_t* const @data@ = embedded_bytes;
const std::size_t @size@ = @count@;
}  // namespace @namespace@
]] @ONLY)
endfunction()
