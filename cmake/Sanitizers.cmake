# Optional sanitizer instrumentation for the whole build (JUCE included), so that the
# tests run against an instrumented processor and framework.
if(VELTRANE_SANITIZERS)
    set(_veltrane_san_flags -fsanitize=${VELTRANE_SANITIZERS} -fno-omit-frame-pointer -g)

    if(VELTRANE_SANITIZERS MATCHES "undefined")
        list(APPEND _veltrane_san_flags -fno-sanitize-recover=undefined)
    endif()

    add_compile_options(${_veltrane_san_flags})
    add_link_options(-fsanitize=${VELTRANE_SANITIZERS})
    message(STATUS "Sanitizers: ${VELTRANE_SANITIZERS}")
endif()
