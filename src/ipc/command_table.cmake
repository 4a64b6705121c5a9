# qelm_command_table: the table that names every body, so it links every
# area's library. Included by the top-level build after all areas exist.
add_library(qelm_command_table STATIC ${CMAKE_CURRENT_LIST_DIR}/command_table.cpp)
target_compile_options(qelm_command_table PRIVATE ${QELM_WARNINGS})
target_link_libraries(qelm_command_table PUBLIC qelm_ipc_commands)
foreach(area qelm_engine qelm_content qelm_platform qelm_config)
  if(TARGET ${area})
    target_link_libraries(qelm_command_table PUBLIC ${area})
  endif()
endforeach()
