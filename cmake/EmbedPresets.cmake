# Writes the C++ source that carries the factory presets inside the CLAP plug-in: the text of
# every presets/*.xml file, in the order of their names, as ClapFactoryPresets::getFiles()
# returns them (source/shell/ClapFactoryPresets.h). Run as a script by the build:
#
#   cmake -DPRESETS_DIR=<presets folder> -DOUTPUT=<source to write> -P EmbedPresets.cmake
#
# Each file's bytes are written as escapes, so that any text (quotes, backslashes, UTF-8) comes
# back byte for byte. The source is replaced only when it changes.

if(NOT PRESETS_DIR OR NOT OUTPUT)
    message(FATAL_ERROR "EmbedPresets.cmake needs PRESETS_DIR and OUTPUT")
endif()

file(GLOB _presets "${PRESETS_DIR}/*.xml")
list(SORT _presets)

if(NOT _presets)
    message(FATAL_ERROR "no factory presets (*.xml) in ${PRESETS_DIR}")
endif()

set(_texts "")
set(_entries "")
set(_index 0)

foreach(_preset IN LISTS _presets)
    get_filename_component(_key "${_preset}" NAME_WLE)
    file(READ "${_preset}" _hex HEX)
    # Every byte as \xHH, 32 to a line.
    string(LENGTH "${_hex}" _length)
    set(_lines "")
    set(_start 0)

    while(_start LESS _length)
        string(SUBSTRING "${_hex}" ${_start} 64 _line)
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" _line "${_line}")
        list(APPEND _lines "\"${_line}\"")
        math(EXPR _start "${_start} + 64")
    endwhile()

    list(JOIN _lines "\n        " _escaped)
    string(APPEND _texts "    // presets/${_key}.xml\n    const char text${_index}[] =\n        ${_escaped};\n\n")
    string(APPEND _entries "        { \"${_key}\", text${_index} },\n")
    math(EXPR _index "${_index} + 1")
endforeach()

set(_source "// The factory presets' files (presets/*.xml), written by cmake/EmbedPresets.cmake at build
// time for ClapFactoryPresets. Not to be edited: a change to a preset file writes it again.

#include \"shell/ClapFactoryPresets.h\"

namespace
{
${_texts}} // namespace

const std::vector<ClapFactoryPresets::File>& ClapFactoryPresets::getFiles()
{
    static const std::vector<File> files {
${_entries}    };

    return files;
}
")

file(WRITE "${OUTPUT}.new" "${_source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
