# Each layer of src/ is a library whose headers are reachable only through the
# include directory that the layer's target exports. A layer that includes a
# header of a layer it does not link against fails to compile, so the build
# itself keeps the layers apart (url knows nothing of config, commands nothing
# of GTK).
#
#   velmo_layer_include_dir(<target> <name> [SUBDIR <path below src/>])
#
# exports "<name>/..." (or "<path>/...") from src/<path> as a PUBLIC include.
function(velmo_export_layer target)
    cmake_parse_arguments(ARG "" "PATH" "" ${ARGN})
    set(stage "${CMAKE_BINARY_DIR}/layers/${target}")
    get_filename_component(parent "${stage}/${ARG_PATH}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(NOT EXISTS "${stage}/${ARG_PATH}")
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${ARG_PATH}" "${stage}/${ARG_PATH}" SYMBOLIC)
    endif()
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${stage}")
    else()
        target_include_directories(${target} PUBLIC "${stage}")
    endif()
endfunction()

# velmo_embed_text(<output.cpp> <symbol> <input> [REPLACE <from> <to>])
function(velmo_embed_text output symbol input)
    cmake_parse_arguments(ARG "" "" "REPLACE" ${ARGN})
    set(extra "")
    if(ARG_REPLACE)
        list(GET ARG_REPLACE 0 from)
        list(GET ARG_REPLACE 1 to)
        set(extra "-DREPLACE_FROM=${from}" "-DREPLACE_TO=${to}")
    endif()
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}" "-DSYMBOL=${symbol}" ${extra}
                -P "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
        DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
        COMMENT "Embedding ${input}"
        VERBATIM)
endfunction()
