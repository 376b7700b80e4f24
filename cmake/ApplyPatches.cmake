# veltrane_apply_patches(<folder> <what> <label> <patch>...): applies each patch (-p1) to a copy
# of third-party sources that the configure step made in the build folder. A patch that does
# not apply removes the folder (so that the next configure starts from a fresh copy) and stops
# the configure with patch's own output; <what> names the sources in that message and <label>
# starts the status line of each applied patch.
function(veltrane_apply_patches folder what label)
    find_program(VELTRANE_PATCH_PROGRAM patch REQUIRED)

    foreach(_patch IN LISTS ARGN)
        execute_process(
            COMMAND "${VELTRANE_PATCH_PROGRAM}" -p1 --forward --batch --silent -i "${_patch}"
            WORKING_DIRECTORY "${folder}"
            RESULT_VARIABLE _patch_result
            OUTPUT_VARIABLE _patch_output
            ERROR_VARIABLE _patch_output)

        if(NOT _patch_result EQUAL 0)
            file(REMOVE_RECURSE "${folder}")
            message(FATAL_ERROR "${_patch} does not apply to ${what}:\n${_patch_output}")
        endif()

        get_filename_component(_patch_name "${_patch}" NAME)
        message(STATUS "${label}: applied ${_patch_name}")
    endforeach()
endfunction()
