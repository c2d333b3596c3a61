# JOTTERLY_SANITIZE builds everything, the tests and the program included,
# with AddressSanitizer and UndefinedBehaviorSanitizer: the second pass of
# scripts/test.sh, in its own build folder. Every fault found ends the
# program at once (-fno-sanitize-recover), so a test cannot pass over one.
# The run-time options and the suppressions of third-party leaks
# (scripts/lsan-suppressions.txt) are given by scripts/test.sh.
option(JOTTERLY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(JOTTERLY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
