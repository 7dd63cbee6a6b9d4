# The catalogues keep up with the sources:
#   cmake -DXGETTEXT=... -DMSGCMP=... -DSOURCE_DIR=... -DSCRATCH=... -DDOMAIN=... -P Check.cmake
# The template in po/ holds every text the sources have now and no other,
# and every catalogue of po/LINGUAS translates each of them (none missing,
# none fuzzy). Compiling them (--check) is the build's part.
set(fresh "${SCRATCH}/${DOMAIN}.pot")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -DXGETTEXT=${XGETTEXT} -DSOURCE_DIR=${SOURCE_DIR} -DTEMPLATE=${fresh}
                        -DDOMAIN=${DOMAIN} -DVERSION=0 -DBUGS=
                        -P "${SOURCE_DIR}/po/Template.cmake"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the template could not be made from the sources")
endif()
set(failures "")
# Both ways: a text the sources gained, and one they lost.
foreach(pair "${SOURCE_DIR}/po/${DOMAIN}.pot|${fresh}" "${fresh}|${SOURCE_DIR}/po/${DOMAIN}.pot")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 definitions)
    list(GET pair 1 references)
    execute_process(COMMAND "${MSGCMP}" --use-untranslated "${definitions}" "${references}"
                    RESULT_VARIABLE status ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
        string(APPEND failures "po/${DOMAIN}.pot is not the sources' template "
                               "(cmake --build <tree> --target velmo-update-po):\n${said}\n")
    endif()
endforeach()
file(STRINGS "${SOURCE_DIR}/po/LINGUAS" linguas REGEX "^[^#]")
string(REGEX REPLACE "[ \t]+" ";" languages "${linguas}")
foreach(language ${languages})
    execute_process(COMMAND "${MSGCMP}" "${SOURCE_DIR}/po/${language}.po" "${fresh}"
                    RESULT_VARIABLE status ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
        string(APPEND failures "po/${language}.po lacks translations:\n${said}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
