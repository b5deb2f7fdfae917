/*
 * Writes a 16-byte class id as 32 upper-case hex digits, bytes in memory order, high nibble first.
 */
#include "discovery/class_id_text.h"

std::string classIdText(const unsigned char* id) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[id[i] >> 4];
        text[2 * i + 1] = digits[id[i] & 0x0F];
    }
    return text;
}
