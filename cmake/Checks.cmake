# Build-wide checks: the sanitizer build and the one-definition-rule check.

# Every target, the windows and their tests included, is instrumented: a fault in the window
# code is as real as one in the logic. -O1 keeps the instrumented tests quick.
if(TW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz targets and every library they link carry libFuzzer's coverage hooks and the two
# sanitizers, so that a fuzzer finds overflows and undefined behaviour, not only crashes.
if(TW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TW_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Two different types of one name in two files break the one-definition rule without any
# compiler error: the linker keeps one copy of the code they share. GCC sees such clashes only
# when it links with link-time optimisation, so every object also carries its LTO form and one
# extra program, odr_check, links all of the project's libraries that way with -Werror=odr.
# The other programs link the ordinary machine code as before.
if(TW_ODR_CHECK)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "TW_ODR_CHECK needs GCC")
  endif()
  add_compile_options(-flto=auto -ffat-lto-objects)
  # Without this the linker plugin would optimise every program at link time.
  add_link_options(-fno-lto)
endif()

function(tw_collect_libraries dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(libs)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND libs ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tw_collect_libraries(${sub} more)
    list(APPEND libs ${more})
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

function(tw_add_odr_check)
  if(NOT TW_ODR_CHECK)
    return()
  endif()
  tw_collect_libraries(${PROJECT_SOURCE_DIR} libs)
  file(WRITE ${PROJECT_BINARY_DIR}/odr_check_main.cpp "int main() { return 0; }\n")
  add_executable(odr_check ${PROJECT_BINARY_DIR}/odr_check_main.cpp)
  # Whole archives, so that every object file takes part, not only those main() would pull in;
  # the libraries once more after them bring their own dependencies (Qt).
  set(archives)
  foreach(lib ${libs})
    list(APPEND archives "$<TARGET_FILE:${lib}>")
  endforeach()
  target_link_libraries(odr_check PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive
                        ${libs})
  target_link_options(odr_check PRIVATE -flto=auto -Wodr -Werror=odr -O0)
endfunction()

# Sanitized tests stop at the first report and check for leaks; leaks inside Qt's own libraries
# are listed, each with its reason, in tests/lsan.supp. Instrumented code runs a few times
# slower, so every time limit grows by the same factor. Tests are set up through this function
# so that the sanitizer build runs them with the same options as ./setup.sh test does.
function(tw_test_settings name seconds)
  set(env "QT_QPA_PLATFORM=offscreen")
  if(TW_SANITIZE)
    math(EXPR seconds "${seconds} * 3")
    list(APPEND env
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${env} ${ARGN})
endfunction()
