# Warnings for our own code. Included after the SDK's own targets are defined, so the SDK's
# sources keep their -w; the SDK's and Qt's headers come in as system includes and stay quiet.
# -Wshadow=local: a local that hides another local or a parameter is the shadowing that breaks
# code; a constructor parameter named like the member it sets is the house style, and the host
# API's C names (a function named like its struct) are given.
# -Wnon-virtual-dtor is left out: every VST3 interface is a class with virtual functions and a
# protected non-virtual destructor by design (objects end through release()), so it would fire
# on each implementation of one.
option(ORVANE_WERROR "Treat warnings in our own code as errors" OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(ORVANE_SHADOW_FLAG -Wshadow=local)
else()
  # Clang's -Wshadow leaves a constructor parameter named like its member alone already.
  set(ORVANE_SHADOW_FLAG -Wshadow)
endif()
set(ORVANE_WARNING_FLAGS -Wall -Wextra ${ORVANE_SHADOW_FLAG} -Woverloaded-virtual)
add_compile_options(
  ${ORVANE_WARNING_FLAGS}
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
)
if(ORVANE_WERROR)
  add_compile_options(-Werror)
endif()
