# nlohmann-json for the Windows cross build. The header-only library comes
# from the host's package, but its own target would put /usr/include on the
# include path, where the host's C headers shadow mingw's. Expose only the
# library's own folder instead.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_qelm_json_headers ${CMAKE_BINARY_DIR}/host-headers/nlohmann_json)
  file(MAKE_DIRECTORY ${_qelm_json_headers})
  if(NOT EXISTS ${_qelm_json_headers}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${_qelm_json_headers}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_qelm_json_headers}
    INTERFACE_INCLUDE_DIRECTORIES ${_qelm_json_headers})
endif()
