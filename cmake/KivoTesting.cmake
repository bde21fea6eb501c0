# Test plumbing shared by every folder. Adding a test is one line:
#
#   kivo_gtest(<target> SOURCES a_test.cpp ... [LIBS lib ...] [DEFINES d ...]
#              [INCLUDES dir ...] [DEPENDS target ...] [PREFIX <p>] [LABELS l ...]
#              [TIMEOUT s] [ENVIRONMENT VAR=value ...]
#              [TSAN] [NATIVE] [WINDOWS] [NO_SANITIZER])
#       Builds a GoogleTest executable and registers its cases with ctest:
#       natively, or under Wine for the x86-64 cross build (label "wine", and
#       the fixture that stops the Wine server). TSAN: also run in the TSan
#       build (label "tsan", native builds). NATIVE / WINDOWS: only in those
#       builds. NO_SANITIZER: not in the ASan or TSan builds. Cross builds
#       that run no tests (i686) still compile the target.
#
#   kivo_add_pe_check(NAME <n> FILE <path-or-genex> [EXPORTS a b ...]
#                     [NO_NAMED_EXPORTS] [IMPORTS dll:ordinal ...] [IMPORT_NAMES dll:name ...])
#       Checks a Windows DLL/EXE's export and import tables with objdump.
#
#   kivo_add_so_check(NAME <n> FILE <path-or-genex> EXPORTS a b ...
#                     [IMPORTS_FROM <lib.so> [IMPORT_PREFIX <p>] IMPORTS f g ...]
#                     [NO_SANITIZER] [LABELS l ...])
#       Checks that a Linux shared library defines exactly the given dynamic
#       symbols (functions and data) and, optionally, that it needs <lib.so>
#       and takes exactly the listed functions starting with <p> from it.
#       NO_SANITIZER: not in the sanitizer builds (for libraries whose
#       sanitizer runtime adds symbols of its own).
#
# Labels: "wine" (set for cross-built tests), "java", "slow", "tsan" (the
# subset the TSan build runs), "fuzz", "pe-tables". The test presets in
# CMakePresets.json select by these labels. Custom tests that run Windows
# programs through ${KIVO_WINE_RUN} set FIXTURES_REQUIRED wine_server.

include(GoogleTest)

if(KIVO_WINDOWS)
  # GoogleTest built from Debian's sources with the cross compiler.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
endif()

if(KIVO_WINDOWS AND KIVO_RUN_TESTS)
  # One Wine prefix per build tree; scripts/test-all.sh makes it anew per run.
  set(KIVO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix used by the tests")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(KIVO_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KIVO_WINE_RUN})
  # Tests that run Windows programs require this fixture (kivo_gtest adds
  # it), so a ctest run stops the prefix's Wine server once they are done.
  add_test(NAME wine_server_stop COMMAND sh -c "WINEPREFIX='${KIVO_WINEPREFIX}' wineserver -k || true")
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server LABELS wine)
endif()

function(kivo_gtest target)
  cmake_parse_arguments(G "TSAN;NATIVE;WINDOWS;NO_SANITIZER" "PREFIX;TIMEOUT"
                        "SOURCES;LIBS;DEFINES;INCLUDES;DEPENDS;LABELS;ENVIRONMENT" ${ARGN})
  if(G_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kivo_gtest(${target}): unknown arguments ${G_UNPARSED_ARGUMENTS}")
  endif()
  if((G_NATIVE AND KIVO_WINDOWS) OR (G_WINDOWS AND NOT KIVO_WINDOWS)
     OR (G_NO_SANITIZER AND NOT KIVO_SANITIZER STREQUAL ""))
    return()
  endif()

  add_executable(${target} ${G_SOURCES})
  target_link_libraries(${target} PRIVATE ${G_LIBS} kivo_warnings GTest::gtest_main GTest::gmock)
  if(NOT KIVO_WINDOWS)
    target_link_libraries(${target} PRIVATE Threads::Threads)
  endif()
  if(G_DEFINES)
    target_compile_definitions(${target} PRIVATE ${G_DEFINES})
  endif()
  if(G_INCLUDES)
    target_include_directories(${target} PRIVATE ${G_INCLUDES})
  endif()
  if(G_DEPENDS)
    add_dependencies(${target} ${G_DEPENDS})
  endif()
  if(NOT KIVO_RUN_TESTS)
    return()
  endif()

  set(labels ${G_LABELS})
  if(G_TSAN AND NOT KIVO_WINDOWS)
    list(APPEND labels tsan)
  endif()
  if(KIVO_WINDOWS)
    list(APPEND labels wine)
  endif()
  set(props)
  if(labels)
    # One label list value; the escaped semicolons survive the generated script.
    list(JOIN labels "\\;" joined)
    list(APPEND props LABELS "${joined}")
  endif()
  if(G_TIMEOUT)
    list(APPEND props TIMEOUT ${G_TIMEOUT})
  endif()
  if(G_ENVIRONMENT)
    list(JOIN G_ENVIRONMENT "\\;" joined)
    list(APPEND props ENVIRONMENT "${joined}")
  endif()
  set(discover)
  if(G_PREFIX)
    list(APPEND discover TEST_PREFIX ${G_PREFIX})
  endif()
  if(KIVO_WINDOWS)
    list(APPEND props FIXTURES_REQUIRED wine_server)
    # Discovery runs the program too, so it waits for the test run (and Wine).
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin ${discover} PROPERTIES ${props})
  else()
    if(props)
      set(props PROPERTIES ${props})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin ${discover} ${props})
  endif()
endfunction()

find_program(KIVO_OBJDUMP NAMES ${CMAKE_CXX_COMPILER_TARGET}-objdump x86_64-w64-mingw32-objdump objdump)

function(kivo_add_pe_check)
  cmake_parse_arguments(PE "NO_NAMED_EXPORTS" "NAME;FILE" "EXPORTS;IMPORTS;IMPORT_NAMES" ${ARGN})
  set(args)
  if(PE_NO_NAMED_EXPORTS)
    list(APPEND args --no-named-exports)
  endif()
  foreach(e IN LISTS PE_EXPORTS)
    list(APPEND args --export ${e})
  endforeach()
  foreach(i IN LISTS PE_IMPORTS)
    list(APPEND args --import-ordinal ${i})
  endforeach()
  foreach(i IN LISTS PE_IMPORT_NAMES)
    list(APPEND args --import-name ${i})
  endforeach()
  add_test(NAME ${PE_NAME}
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/check-pe-tables.sh ${KIVO_OBJDUMP} ${PE_FILE} ${args})
  set_tests_properties(${PE_NAME} PROPERTIES LABELS pe-tables)
endfunction()

function(kivo_add_so_check)
  cmake_parse_arguments(SO "NO_SANITIZER" "NAME;FILE;IMPORTS_FROM;IMPORT_PREFIX" "EXPORTS;IMPORTS;LABELS" ${ARGN})
  if(KIVO_WINDOWS OR NOT KIVO_RUN_TESTS OR (SO_NO_SANITIZER AND NOT KIVO_SANITIZER STREQUAL ""))
    return()
  endif()
  set(args)
  foreach(e IN LISTS SO_EXPORTS)
    list(APPEND args --export ${e})
  endforeach()
  if(SO_IMPORTS_FROM)
    list(APPEND args --needs ${SO_IMPORTS_FROM} --import-prefix "${SO_IMPORT_PREFIX}")
    foreach(i IN LISTS SO_IMPORTS)
      list(APPEND args --import ${i})
    endforeach()
  endif()
  add_test(NAME ${SO_NAME} COMMAND ${CMAKE_SOURCE_DIR}/cmake/check-so-tables.sh ${SO_FILE} ${args})
  set(labels so-tables ${SO_LABELS})
  set_tests_properties(${SO_NAME} PROPERTIES LABELS "${labels}")
endfunction()
