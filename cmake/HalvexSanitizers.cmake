# AddressSanitizer + UndefinedBehaviorSanitizer for the x86_64 tree (the test build).
option(HX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(HX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
