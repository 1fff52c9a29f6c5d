// Texts from music files as UTF-8. Atari ST files carry the ST's own 8-bit
// character set; Amiga modules carry ASCII. Bytes 0x80-0xFF are taken as ST
// characters, so every text comes out as valid UTF-8.
#pragma once

#include <string>

// The text at s (null: "") in UTF-8. Control characters become '?'.
std::string atari_text_utf8(const char* s);
// The same text as a JSON string literal, quotes included.
std::string atari_text_json(const char* s);
