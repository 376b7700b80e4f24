# Run by CPack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS, see
# cmake/Packaging.cmake). CPack gives a package postinst and postrm scripts that run ldconfig as
# soon as it holds a shared object in a folder right under /usr/lib. The CLAP plug-in in
# /usr/lib/clap is such a file but no library anyone links, so ldconfig has nothing to do with
# it (and lintian warns of the calls: maintscript-calls-ldconfig). The package is unpacked, the
# scripts are removed when they are CPack's ldconfig calls and nothing else, and it is packed
# again with the same control data.
set(_ldconfig_script "^#!/bin/sh[ \t\n]*set -e[ \t\n]*if \\[ \"\\$1\" = \"[a-z]+\" \\]; then[ \t\n]*ldconfig[ \t\n]*fi[ \t\n]*$")

foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT _deb MATCHES "\\.deb$")
        continue()
    endif()

    set(_tree "${_deb}.tree")
    file(REMOVE_RECURSE "${_tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${_deb}" "${_tree}" COMMAND_ERROR_IS_FATAL ANY)

    set(_changed FALSE)

    foreach(_script postinst postrm)
        set(_path "${_tree}/DEBIAN/${_script}")

        if(EXISTS "${_path}")
            file(READ "${_path}" _text)

            if(_text MATCHES "${_ldconfig_script}")
                file(REMOVE "${_path}")
                set(_changed TRUE)
            endif()
        endif()
    endforeach()

    if(_changed)
        execute_process(COMMAND dpkg-deb --root-owner-group --build "${_tree}" "${_deb}"
            OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()

    file(REMOVE_RECURSE "${_tree}")
endforeach()
