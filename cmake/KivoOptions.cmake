# Build-wide options: platform flags, warnings and sanitizers.

set(KIVO_SANITIZER "" CACHE STRING "Sanitizer build: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")
set_property(CACHE KIVO_SANITIZER PROPERTY STRINGS "" address thread)

# True for the mingw-w64 cross builds.
set(KIVO_WINDOWS ${WIN32})

# Windows tests run under Wine only for x86-64: this machine runs no 32-bit code.
if(KIVO_WINDOWS AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KIVO_RUN_TESTS ON)
elseif(KIVO_WINDOWS)
  set(KIVO_RUN_TESTS OFF)
else()
  set(KIVO_RUN_TESTS ON)
endif()

if(KIVO_WINDOWS)
  # No mingw runtime DLLs to ship next to our own: link the C++ runtime and
  # winpthread statically into every DLL and executable.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

add_library(kivo_warnings INTERFACE)
target_compile_options(kivo_warnings INTERFACE -Wall -Wextra)

if(KIVO_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KIVO_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KIVO_SANITIZER STREQUAL "")
  message(FATAL_ERROR "Unknown KIVO_SANITIZER '${KIVO_SANITIZER}'")
endif()

# Shared libraries export only what they mark as exported.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
