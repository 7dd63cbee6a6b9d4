# Each layer of src/ is a library whose headers are reachable only through the
# include directory that the layer's target exports. A layer that includes a
# header of a layer it does not link against fails to compile, so the build
# itself keeps the layers apart (url knows nothing of config, commands nothing
# of GTK).
#
#   velmo_export_layer(<target> PATH <path below src/> [FILES <file>...])
#
# exports "<path>/..." from src/<path> as a PUBLIC include of <target>. With
# FILES, only those files of src/<path>: two targets then share one folder
# and each still exports only its own headers, or a layer exports only its
# public headers while a target of its own inner headers (velmo_url_internals)
# exports the whole folder to the layer's sources and its tests.
function(velmo_export_layer target)
    cmake_parse_arguments(ARG "" "PATH" "FILES" ${ARGN})
    set(stage "${CMAKE_BINARY_DIR}/layers/${target}")
    set(exported "${stage}/${ARG_PATH}")
    get_filename_component(parent "${exported}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(ARG_FILES)
        velmo_stage_files("${exported}" "${PROJECT_SOURCE_DIR}/src/${ARG_PATH}" ${ARG_FILES})
    elseif(NOT EXISTS "${exported}")
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${ARG_PATH}" "${exported}" SYMBOLIC)
    endif()
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${stage}")
    else()
        target_include_directories(${target} PUBLIC "${stage}")
    endif()
endfunction()

# A directory `stage` of links to the given files of `source`, and nothing
# else: a link left from an earlier configuration would export a header
# that is no longer the target's.
function(velmo_stage_files stage source)
    if(IS_SYMLINK "${stage}")
        file(REMOVE "${stage}") # the whole folder was exported before; the link only
    endif()
    file(MAKE_DIRECTORY "${stage}")
    file(GLOB staged LIST_DIRECTORIES true "${stage}/*")
    foreach(link ${staged})
        get_filename_component(name "${link}" NAME)
        if(NOT name IN_LIST ARGN)
            file(REMOVE "${link}")
        endif()
    endforeach()
    foreach(name ${ARGN})
        if(NOT EXISTS "${source}/${name}")
            message(FATAL_ERROR "${source}/${name} does not exist")
        endif()
        if(NOT EXISTS "${stage}/${name}")
            file(CREATE_LINK "${source}/${name}" "${stage}/${name}" SYMBOLIC)
        endif()
    endforeach()
endfunction()

# The rooms of src/shell/, floor by floor from the ground up; "." is
# src/shell/ itself, the application that holds the rooms. A room includes
# from the floors below its own and from no other room of its floor or above:
# a message comes in at the ground floor and is handed up, and nothing on a
# lower floor knows who handles it. scripts/include-structure.py checks it
# (scripts/test.sh runs it), and names a room that no floor names.
set(VELMO_SHELL_FLOORS
    "transport"                  # the messages both processes share; the UI side's reply and event messages
    "engine window downloads"    # the web context and local pages; a window and its web view; downloads
    "services web-process media" # the built-in services (they see windows); the page processes' extension and media
    "calls"                      # the router, and the judging of a call by its caller and its window
    "."                          # ShellApplication: the event loop, its windows, events and the exit
)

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
