# Optional sanitizer instrumentation for the whole build (JUCE included), so that the
# tests run against an instrumented processor and framework.
#
# A report is only useful with file and line in its stack trace: a configuration that carries
# no debug information of its own (Release, MinSizeRel) gets the line tables (-g1), which cost
# a fraction of full debug information to compile. `make check-asan` and `make check-tsan` build
# RelWithDebInfo at -O1 -g1 (see the Makefile), the level the sanitizers are meant for.
if(VELTRANE_SANITIZERS)
    set(_veltrane_san_flags -fsanitize=${VELTRANE_SANITIZERS} -fno-omit-frame-pointer)

    if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
        list(APPEND _veltrane_san_flags -g1)
    endif()

    if(VELTRANE_SANITIZERS MATCHES "undefined")
        list(APPEND _veltrane_san_flags -fno-sanitize-recover=undefined)
    endif()

    add_compile_options(${_veltrane_san_flags})
    add_link_options(-fsanitize=${VELTRANE_SANITIZERS})
    message(STATUS "Sanitizers: ${VELTRANE_SANITIZERS}")
endif()
