# Script mode: writes OUT, a C++ fragment defining the bytes of the form text
# FILE as `const char NAME[]` (not terminated; sizeof gives the length).
file(READ "${FILE}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x..',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${FILE}; do not edit.\nconst char ${NAME}[] = {\n    ${bytes}\n};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
