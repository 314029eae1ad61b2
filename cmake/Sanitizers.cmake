# Sanitizer builds: the asan preset adds AddressSanitizer with UndefinedBehaviorSanitizer,
# the tsan preset ThreadSanitizer. Everything of ours is instrumented; the Debian
# libraries are not, which is why test runs carry suppression files.
set(TESKEMAP_SANITIZE "" CACHE STRING "address, thread or empty")
if(TESKEMAP_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TESKEMAP_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TESKEMAP_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TESKEMAP_SANITIZE must be address, thread or empty")
endif()
