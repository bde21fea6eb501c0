# Java plumbing shared by the folders that build jars. Include it after
# find_package(Java ...); it includes UseJava.
#
# Debian's jars, found with find_jar on the build machine also in the Windows
# cross builds (each is a cache entry: set it to use another copy). A jar that
# is missing leaves its variable false.
#
#   KIVO_JNA_JAR                jna.jar (Debian libjna-java)
#   KIVO_JUNIT_CONSOLE_JAR      junit-platform-console-standalone.jar, the
#                               launcher that runs the tests (Debian junit5)
#   KIVO_JUNIT_JUPITER_API_JAR, KIVO_JUNIT_JUPITER_PARAMS_JAR,
#   KIVO_APIGUARDIAN_JAR, KIVO_OPENTEST4J_JAR, KIVO_JUNIT_PLATFORM_COMMONS_JAR
#                               what JUnit 5 tests compile against
#   KIVO_JUNIT_JARS             the five above as one list
#   KIVO_JUNIT_FOUND            TRUE when the launcher and those five are there
#
# Adding a JUnit class is adding its file to SOURCES:
#
#   kivo_junit_tests(<jar-target> SOURCES <java files ...>
#                    [OUTPUT_NAME <jar name>] [INCLUDE_JARS <jars or jar targets ...>]
#                    [CLASSPATH <jars or jar targets ...>] [DEPENDS <targets ...>]
#                    [PREFIX <test name prefix>] [JVM_ARGS <args ...>]
#                    [CLASSPATH_PROPERTY <name>] [ENVIRONMENT VAR=value ...]
#                    [UNSET_ENVIRONMENT VAR ...] [PER_TEST_CONTROL_SOCKET]
#                    [TIMEOUT s])
#       Builds the test jar with add_jar (against INCLUDE_JARS and the JUnit
#       jars) and registers one ctest test, labelled "java", per *Test.java
#       source: <PREFIX><class>, which runs that class alone with the JUnit
#       console launcher. The class name comes from the source's path below
#       its tests/ folder. The class path at run time is the test jar, then
#       CLASSPATH. JVM_ARGS go to the JVM before the launcher;
#       CLASSPATH_PROPERTY <name> passes that class path as -D<name>=... too
#       (for tests that start child JVMs). UNSET_ENVIRONMENT: variables the
#       tests run without. PER_TEST_CONTROL_SOCKET: each test gets its own
#       control socket of the simulated phone-box driver
#       (UBOX_SIM_CONTROL=<binary dir>/ubox-<class>.sock), so tests of other
#       suites running in parallel don't meet. TIMEOUT: 300 s unless given.
#       Nothing is built when the JUnit jars are missing, nor in the
#       sanitizer builds (the JVM under a sanitizer runtime is not what
#       users run), nor in the Windows builds (Java runs natively only),
#       nor where tests are not run.

include(UseJava)

# find_jar looks with find_file, which the mingw toolchain files keep inside
# the Windows root (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY). Jars are plain
# Java for the build machine's JDK: look for them outside that root.
function(kivo_find_host_jar var)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE NEVER)
  find_jar(${var} ${ARGN})
endfunction()

kivo_find_host_jar(KIVO_JNA_JAR NAMES jna PATHS /usr/share/java
         DOC "jna.jar (Debian libjna-java)")
kivo_find_host_jar(KIVO_JUNIT_CONSOLE_JAR NAMES junit-platform-console-standalone PATHS /usr/share/java
         DOC "JUnit 5 console launcher (Debian junit5)")
kivo_find_host_jar(KIVO_JUNIT_JUPITER_API_JAR NAMES junit-jupiter-api PATHS /usr/share/java
         DOC "JUnit 5 Jupiter API (Debian junit5)")
kivo_find_host_jar(KIVO_JUNIT_JUPITER_PARAMS_JAR NAMES junit-jupiter-params PATHS /usr/share/java
         DOC "JUnit 5 parameterized tests (Debian junit5)")
kivo_find_host_jar(KIVO_APIGUARDIAN_JAR NAMES apiguardian-api PATHS /usr/share/java
         DOC "API Guardian annotations, used by JUnit 5 (Debian libapiguardian-java)")
kivo_find_host_jar(KIVO_OPENTEST4J_JAR NAMES opentest4j PATHS /usr/share/java
         DOC "Open Test Alliance failures, used by JUnit 5 (Debian libopentest4j-java)")
kivo_find_host_jar(KIVO_JUNIT_PLATFORM_COMMONS_JAR NAMES junit-platform-commons PATHS /usr/share/java
         DOC "JUnit 5 platform commons (Debian junit5)")

set(KIVO_JUNIT_JARS
  ${KIVO_JUNIT_JUPITER_API_JAR}
  ${KIVO_JUNIT_JUPITER_PARAMS_JAR}
  ${KIVO_APIGUARDIAN_JAR}
  ${KIVO_OPENTEST4J_JAR}
  ${KIVO_JUNIT_PLATFORM_COMMONS_JAR})
set(KIVO_JUNIT_FOUND TRUE)
foreach(jar KIVO_JUNIT_CONSOLE_JAR KIVO_JUNIT_JUPITER_API_JAR KIVO_JUNIT_JUPITER_PARAMS_JAR
            KIVO_APIGUARDIAN_JAR KIVO_OPENTEST4J_JAR KIVO_JUNIT_PLATFORM_COMMONS_JAR)
  if(NOT ${jar})
    set(KIVO_JUNIT_FOUND FALSE)
  endif()
endforeach()

# Jar files of jar targets (add_jar) and plain jar paths, in order.
function(kivo_jar_files out)
  set(files)
  foreach(entry IN LISTS ARGN)
    if(TARGET ${entry})
      get_target_property(file ${entry} JAR_FILE)
      list(APPEND files ${file})
    else()
      list(APPEND files ${entry})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(kivo_junit_tests target)
  cmake_parse_arguments(J "PER_TEST_CONTROL_SOCKET" "OUTPUT_NAME;PREFIX;TIMEOUT;CLASSPATH_PROPERTY"
                        "SOURCES;INCLUDE_JARS;CLASSPATH;DEPENDS;JVM_ARGS;ENVIRONMENT;UNSET_ENVIRONMENT"
                        ${ARGN})
  if(J_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kivo_junit_tests(${target}): unknown arguments ${J_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT KIVO_SANITIZER STREQUAL "" OR NOT KIVO_RUN_TESTS OR KIVO_WINDOWS)
    return()
  endif()
  if(NOT KIVO_JUNIT_FOUND)
    message(STATUS "${target}: JUnit 5 jars not found (Debian junit5), these Java tests are skipped")
    return()
  endif()
  if(NOT J_TIMEOUT)
    set(J_TIMEOUT 300)
  endif()

  set(jar_args)
  if(J_OUTPUT_NAME)
    set(jar_args OUTPUT_NAME ${J_OUTPUT_NAME})
  endif()
  add_jar(${target}
    SOURCES ${J_SOURCES}
    INCLUDE_JARS ${J_INCLUDE_JARS} ${KIVO_JUNIT_JARS}
    ${jar_args})
  if(J_DEPENDS)
    add_dependencies(${target} ${J_DEPENDS})
  endif()

  kivo_jar_files(entries ${target} ${J_CLASSPATH})
  list(JOIN entries ":" class_path)
  set(jvm_args ${J_JVM_ARGS})
  if(J_CLASSPATH_PROPERTY)
    list(APPEND jvm_args -D${J_CLASSPATH_PROPERTY}=${class_path})
  endif()
  set(unset)
  foreach(var IN LISTS J_UNSET_ENVIRONMENT)
    list(APPEND unset "${var}=unset:")
  endforeach()

  foreach(src IN LISTS J_SOURCES)
    if(NOT src MATCHES "Test\\.java$")
      continue()
    endif()
    # tests/com/qmx/demo/HelpersTest.java: com.qmx.demo.HelpersTest
    string(REGEX REPLACE "^(.*/)?tests/" "" cls ${src})
    string(REGEX REPLACE "\\.java$" "" cls ${cls})
    string(REPLACE "/" "." cls ${cls})
    string(REGEX REPLACE ".*\\." "" short ${cls})
    set(name ${J_PREFIX}${short})

    add_test(NAME ${name}
             COMMAND ${Java_JAVA_EXECUTABLE} ${jvm_args}
                     -jar ${KIVO_JUNIT_CONSOLE_JAR}
                     --disable-banner --disable-ansi-colors --fail-if-no-tests
                     --details=tree
                     --class-path ${class_path} --select-class ${cls})
    set(env ${J_ENVIRONMENT})
    if(J_PER_TEST_CONTROL_SOCKET)
      list(APPEND env UBOX_SIM_CONTROL=${CMAKE_CURRENT_BINARY_DIR}/ubox-${short}.sock)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS java TIMEOUT ${J_TIMEOUT})
    if(env)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    endif()
    if(unset)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${unset}")
    endif()
  endforeach()
endfunction()
