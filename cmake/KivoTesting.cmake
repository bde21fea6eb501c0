# Test plumbing shared by every folder.
#
#   kivo_add_gtest(<target>)     link GoogleTest and register the cases with ctest
#                                (natively, or under Wine for the x86-64 cross build)
#   kivo_add_pe_check(NAME <n> FILE <path-or-genex> [EXPORTS a b ...]
#                     [NO_NAMED_EXPORTS] [IMPORTS dll:ordinal ...] [IMPORT_NAMES dll:name ...])
#                                check a Windows DLL/EXE's export and import tables with objdump
#
# Tests may use the label "wine" (set automatically for cross-built tests),
# "java", "slow" and "tsan" (the subset run in the TSan build). Custom tests
# that run Windows programs through ${KIVO_WINE_RUN} should also set
# FIXTURES_REQUIRED wine_server.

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
  # Tests that run Windows programs require this fixture (kivo_add_gtest adds
  # it), so a ctest run stops the prefix's Wine server once they are done.
  add_test(NAME wine_server_stop COMMAND sh -c "WINEPREFIX='${KIVO_WINEPREFIX}' wineserver -k || true")
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server LABELS wine)
endif()

function(kivo_add_gtest target)
  target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock)
  if(NOT KIVO_WINDOWS)
    target_link_libraries(${target} PRIVATE Threads::Threads)
  endif()
  if(NOT KIVO_RUN_TESTS)
    return()
  endif()
  cmake_parse_arguments(G "" "" "PROPERTIES" ${ARGN})
  set(props ${G_PROPERTIES})
  if(KIVO_WINDOWS)
    # Cross-built tests run under Wine: label them and tie them to the fixture
    # that stops the Wine server at the end.
    list(FIND props LABELS at)
    if(at EQUAL -1)
      list(APPEND props LABELS wine)
    else()
      # One label list value; the escaped semicolon survives the generated script.
      math(EXPR at "${at} + 1")
      list(GET props ${at} first_label)
      list(REMOVE_AT props ${at})
      list(INSERT props ${at} "${first_label}\\;wine")
    endif()
    list(APPEND props FIXTURES_REQUIRED wine_server)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                         ${G_UNPARSED_ARGUMENTS} PROPERTIES ${props})
  else()
    if(props)
      set(props PROPERTIES ${props})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                         ${G_UNPARSED_ARGUMENTS} ${props})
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
