# FOURTONES_SANITIZE=ON builds every target, the game, its tools and its tests,
# with AddressSanitizer and UndefinedBehaviorSanitizer. Undefined behaviour
# stops the program like a memory error does, so no report can scroll by.
# Included right after project(), before any target is made.
include_guard(GLOBAL)
option(FOURTONES_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(FOURTONES_SANITIZE)
  set(FOURTONES_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_compile_options(${FOURTONES_SANITIZE_FLAGS})
  add_link_options(${FOURTONES_SANITIZE_FLAGS})
endif()
