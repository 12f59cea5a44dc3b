# bus.csv without its IPA context ids (IN to OUT): compiled against another system dictionary,
# mecab-dict-index gives each word that dictionary's ids for its part of speech (rewrite.def).
file(STRINGS ${IN} lines ENCODING UTF-8)
set(out "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^([^,]*),[0-9]+,[0-9]+," "\\1,,," line "${line}")
  string(APPEND out "${line}\n")
endforeach()
file(WRITE ${OUT} "${out}")
