# Writes the template of the catalogues from the files po/POTFILES lists:
#   cmake -DXGETTEXT=... -DSOURCE_DIR=... -DTEMPLATE=... -DDOMAIN=... -DVERSION=... -DBUGS=... -P Template.cmake
# (run by the velmo-update-po target, and by the test that the catalogues
# keep up with the sources, into a scratch file).
file(STRINGS "${SOURCE_DIR}/po/POTFILES" sources REGEX "^[^#]")
execute_process(
    COMMAND "${XGETTEXT}" --from-code=UTF-8 --add-comments=TRANSLATORS: --sort-by-file --add-location=file
            --keyword=_ --keyword=N_ --keyword=translated_plural:1,2
            --package-name=${DOMAIN} --package-version=${VERSION} --msgid-bugs-address=${BUGS}
            --output=${TEMPLATE} ${sources}
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "xgettext failed")
endif()
