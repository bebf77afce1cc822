# Warnings are set per target so that nobody overwrites CMAKE_CXX_FLAGS.
function(tw_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
endfunction()

# A plain logic library: warnings, headers reachable from the project root.
function(tw_logic_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  tw_warnings(${target})
endfunction()
