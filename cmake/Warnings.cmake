# Warnings are set per target so that nobody overwrites CMAKE_CXX_FLAGS.
function(tw_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
endfunction()

# Sanitizers are for the plain logic and its tests; Qt's own libraries are not instrumented.
function(tw_sanitize target)
  if(TW_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    # Public, so that whatever links a sanitized library also links the sanitizer runtime.
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# A plain logic library: warnings, sanitizers, headers reachable from the project root.
function(tw_logic_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  tw_warnings(${target})
  tw_sanitize(${target})
endfunction()
