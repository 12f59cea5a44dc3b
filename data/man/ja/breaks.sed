# The Japanese pages as installed: groff breaks a line only at a space, and Japanese has none, so a
# break point (\:, zero width) follows every character of the kana, kanji and full-width ranges,
# except before closing punctuation and after opening punctuation. Run byte-wise (LC_ALL=C).
/^\.\\"/b
s/\xE3[\x80-\xBF][\x80-\xBF]/&\\:/g
s/[\xE4-\xE9][\x80-\xBF][\x80-\xBF]/&\\:/g
s/\xEF[\xBC-\xBF][\x80-\xBF]/&\\:/g
s/\\:\(、\|。\|」\|）\|》\|ー\|：\|・\)/\1/g
s/\(「\|（\|《\)\\:/\1/g
