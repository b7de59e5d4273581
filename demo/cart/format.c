/* Number formatting shared by the cartridge's screen and its self-test
 * (which is also built for the host, so the digits must not depend on the
 * machine). */
#include "support.h"

char* format_hex(char* out, uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; i--) {
        out[i] = kDigits[value & 15];
        value >>= 4;
    }
    out[digits] = 0;
    return out;
}

char* format_dec(char* out, uint32_t value, int width) {
    char reversed[12];
    int n = 0;
    do {
        reversed[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (n < width && n < 10) reversed[n++] = '0';
    for (int i = 0; i < n; i++) out[i] = reversed[n - 1 - i];
    out[n] = 0;
    return out;
}
