# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> [-DREPLACE_FROM=x -DREPLACE_TO=y] -P EmbedText.cmake
#
# Writes a C++ source defining `extern "C" const char SYMBOL[]` with the text
# of INPUT, so that scripts ship inside the binary unchanged.
file(READ "${INPUT}" text)
if(DEFINED REPLACE_FROM)
    string(REPLACE "${REPLACE_FROM}" "${REPLACE_TO}" text "${text}")
endif()
string(FIND "${text}" ")velmo_text\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp" "extern \"C\" const char ${SYMBOL}[] = R\"velmo_text(${text})velmo_text\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
