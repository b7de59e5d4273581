/* The cartridge's CPU self-test. Every result is fed into one CRC-32
 * digest: integer arithmetic of 8, 16, 32 and 64 bits, signed and unsigned
 * division and modulo (the support routines and DIVU/DIVS themselves), BCD
 * arithmetic, shifts and rotates, deep calls that save many registers, the
 * memory and string routines, a sort and a table-driven CRC. The same file
 * is built for the host at build time, where the few instructions reached
 * through inline assembly on the 68000 are modelled in C, and the host's
 * digest is the value the cartridge must reproduce. Only fixed-size types
 * appear in results, so the digest cannot depend on the machine. */
#include "selftest.h"

#include "support.h"

typedef unsigned long long u64;
typedef long long s64;

static uint32_t crc_table[256];
static uint32_t digest;
static uint32_t lcg_state;

static void crc_init(void) {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

static uint32_t crc_update(uint32_t crc, const uint8_t* data, uint32_t n) {
    crc = ~crc;
    while (n--) crc = crc_table[(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

/* The bit-by-bit form, as a check on the table and on the shifts. */
static uint32_t crc_bitwise(const uint8_t* data, uint32_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    while (n--) {
        crc ^= *data++;
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

static void mix8(uint8_t v) { digest = crc_update(digest, &v, 1); }

static void mix32(uint32_t v) {
    uint8_t bytes[4] = {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
    digest = crc_update(digest, bytes, 4);
}

static void mix64(u64 v) {
    mix32((uint32_t)(v >> 32));
    mix32((uint32_t)v);
}

static uint32_t next_random(void) {
    lcg_state = lcg_state * 1103515245u + 12345u;
    return (lcg_state >> 16) | (lcg_state << 16);
}

/* ---- instructions reached through inline assembly ---------------------- */

/* DIVU.W: dividend / divisor as 16-bit quotient and remainder; on overflow
 * the register is left as it was and V is set (returned in bit 32). */
static u64 divu16(uint32_t dividend, uint16_t divisor) {
#ifdef __mc68000__
    uint32_t r = dividend;
    uint8_t v;
    __asm__("divu.w %2,%0\n\tsvs %1" : "+d"(r), "=d"(v) : "d"(divisor) : "cc");
    return ((u64)(v & 1) << 32) | r;
#else
    uint32_t q = dividend / divisor;
    if (q > 0xFFFF) return (1ull << 32) | dividend;
    return ((uint32_t)(dividend % divisor) << 16) | q;
#endif
}

static u64 divs16(int32_t dividend, int16_t divisor) {
#ifdef __mc68000__
    uint32_t r = (uint32_t)dividend;
    uint8_t v;
    __asm__("divs.w %2,%0\n\tsvs %1" : "+d"(r), "=d"(v) : "d"(divisor) : "cc");
    return ((u64)(v & 1) << 32) | r;
#else
    int64_t q = (int64_t)dividend / divisor;
    if (q > 32767 || q < -32768) return (1ull << 32) | (uint32_t)dividend;
    int32_t rem = (int32_t)((int64_t)dividend % divisor);
    return ((uint32_t)(uint16_t)rem << 16) | (uint16_t)q;
#endif
}

/* ABCD over four packed BCD bytes, lowest byte first, X carried along. */
static uint32_t bcd_add32(uint32_t a, uint32_t b) {
#ifdef __mc68000__
    __asm__("move.w #0,%%ccr\n\t"
            "abcd %1,%0\n\tror.l #8,%0\n\tror.l #8,%1\n\t"
            "abcd %1,%0\n\tror.l #8,%0\n\tror.l #8,%1\n\t"
            "abcd %1,%0\n\tror.l #8,%0\n\tror.l #8,%1\n\t"
            "abcd %1,%0\n\tror.l #8,%0\n\tror.l #8,%1"
            : "+d"(a), "+d"(b)
            :
            : "cc");
    return a;
#else
    uint32_t result = 0, carry = 0;
    for (int i = 0; i < 4; i++) {
        uint32_t x = (a >> (8 * i)) & 0xFF, y = (b >> (8 * i)) & 0xFF;
        uint32_t s = (x >> 4) * 10 + (x & 15) + (y >> 4) * 10 + (y & 15) + carry;
        carry = s >= 100;
        s %= 100;
        result |= ((s / 10) << 4 | (s % 10)) << (8 * i);
    }
    return result;
#endif
}

/* SBCD over four packed BCD bytes, then NBCD of the lowest byte's result. */
static uint32_t bcd_sub32(uint32_t a, uint32_t b) {
#ifdef __mc68000__
    __asm__("move.w #0,%%ccr\n\t"
            "sbcd %1,%0\n\tror.l #8,%0\n\tror.l #8,%1\n\t"
            "sbcd %1,%0\n\tror.l #8,%0\n\tror.l #8,%1\n\t"
            "sbcd %1,%0\n\tror.l #8,%0\n\tror.l #8,%1\n\t"
            "sbcd %1,%0\n\tror.l #8,%0\n\tror.l #8,%1"
            : "+d"(a), "+d"(b)
            :
            : "cc");
    return a;
#else
    uint32_t result = 0, borrow = 0;
    for (int i = 0; i < 4; i++) {
        uint32_t x = (a >> (8 * i)) & 0xFF, y = (b >> (8 * i)) & 0xFF;
        int d = (int)((x >> 4) * 10 + (x & 15)) - (int)((y >> 4) * 10 + (y & 15)) - (int)borrow;
        borrow = d < 0;
        if (d < 0) d += 100;
        result |= (uint32_t)((d / 10) << 4 | (d % 10)) << (8 * i);
    }
    return result;
#endif
}

/* NBCD: 0 - value - X with X clear; the borrow comes back in bit 8. */
static uint32_t bcd_negate8(uint8_t value) {
#ifdef __mc68000__
    uint32_t r = value;
    uint8_t c;
    __asm__("move.w #0,%%ccr\n\tnbcd %0\n\tscs %1" : "+d"(r), "=d"(c) : : "cc");
    return (r & 0xFF) | ((uint32_t)(c & 1) << 8);
#else
    int d = -(int)((value >> 4) * 10 + (value & 15));
    uint32_t borrow = d < 0;
    if (d < 0) d += 100;
    return (uint32_t)((d / 10) << 4 | (d % 10)) | (borrow << 8);
#endif
}

/* ROXL.L by n (1-63) through X: a rotation of the 33 bits X:value. The
 * new X (equal to C) comes back in bit 32. */
static u64 roxl32(uint32_t value, unsigned n, unsigned x) {
#ifdef __mc68000__
    uint8_t c;
    uint16_t ccr = x ? 0x10 : 0;
    __asm__("move.w %3,%%ccr\n\troxl.l %2,%0\n\tscs %1" : "+d"(value), "=d"(c) : "d"(n), "d"(ccr) : "cc");
    return ((u64)(c & 1) << 32) | value;
#else
    u64 w = ((u64)(x & 1) << 32) | value;
    for (unsigned i = 0; i < n; i++) w = ((w << 1) | (w >> 32)) & 0x1FFFFFFFFull;
    return w;
#endif
}

/* ROXR.W by n (1-63) through X: a rotation of the 17 bits X:value. */
static uint32_t roxr16(uint16_t value, unsigned n, unsigned x) {
#ifdef __mc68000__
    uint32_t v = value;
    uint8_t c;
    uint16_t ccr = x ? 0x10 : 0;
    __asm__("move.w %3,%%ccr\n\troxr.w %2,%0\n\tscs %1" : "+d"(v), "=d"(c) : "d"(n), "d"(ccr) : "cc");
    return (uint32_t)(c & 1) << 16 | (v & 0xFFFF);
#else
    uint32_t w = (x & 1) << 16 | value;
    for (unsigned i = 0; i < n; i++) w = (w >> 1) | (w & 1) << 16;
    return w;
#endif
}

/* ---- the parts of the test ------------------------------------------ */

static void test_arithmetic(void) {
    for (int i = 0; i < 48; i++) {
        uint32_t a = next_random(), b = next_random();
        uint8_t a8 = (uint8_t)a, b8 = (uint8_t)b;
        mix8((uint8_t)(a8 + b8));
        mix8((uint8_t)(a8 - b8));
        mix8((uint8_t)(a8 * b8));
        mix8((int8_t)a8 < (int8_t)b8);
        mix8(a8 < b8);
        uint16_t a16 = (uint16_t)a, b16 = (uint16_t)(b >> 8);
        mix32((uint16_t)(a16 + b16));
        mix32((uint16_t)(a16 - b16));
        mix32((uint32_t)a16 * b16);                              /* MULU.W */
        mix32((uint32_t)((int32_t)(int16_t)a16 * (int16_t)b16));  /* MULS.W */
        mix32((int16_t)a16 < (int16_t)b16);
        mix32(a + b);
        mix32(a - b);
        mix32(a * b);
        mix32((uint32_t)((int32_t)a < (int32_t)b));
        mix32((uint32_t)(int32_t)(int8_t)a8);   /* EXT.W, EXT.L */
        mix32((uint32_t)(int32_t)(int16_t)a16);
        u64 a64 = ((u64)a << 32) | b, b64 = ((u64)b << 32) | (a ^ 0x5A5A5A5Au);
        mix64(a64 + b64);
        mix64(a64 - b64);
        mix64(a64 * b64);
        mix64((u64)a * b);
        mix64((u64)((s64)(int32_t)a * (int32_t)b));
        mix8((s64)a64 < (s64)b64);
        mix8(a64 < b64);
        mix64(0ull - a64);
    }
}

static void test_division(void) {
    static const uint32_t kDivisors[] = {1, 2, 3, 7, 10, 255, 256, 1000, 0xFFFF, 0x10000, 0x12345, 0x7FFFFFFF,
                                         0x80000000u, 0xFFFFFFFFu};
    for (unsigned i = 0; i < sizeof kDivisors / sizeof kDivisors[0]; i++) {
        for (int k = 0; k < 4; k++) {
            uint32_t a = next_random(), b = kDivisors[i];
            int32_t sa = (int32_t)a, sb = (int32_t)b;
            mix32(a / b);
            mix32(a % b);
            if (!(sa == (int32_t)0x80000000 && sb == -1)) {
                mix32((uint32_t)(sa / sb));
                mix32((uint32_t)(sa % sb));
            }
            u64 a64 = ((u64)next_random() << 32) | a, b64 = ((u64)b << (k * 8)) | 1;
            mix64(a64 / b64);
            mix64(a64 % b64);
            mix64((u64)((s64)a64 / (s64)b64));
            mix64((u64)((s64)a64 % (s64)b64));
            uint16_t d16 = (uint16_t)(b | 1);
            mix64(divu16(a >> (k * 4), d16));
            mix64(divs16((int32_t)a >> (k * 6), (int16_t)(d16 ^ (k & 1 ? 0x8000 : 0))));
        }
    }
    mix64(divu16(0x00123456u, 0x0012));  /* quotient too large: overflow */
    mix64(divs16(-100000, 2));           /* quotient too small: overflow */
    mix64(divs16(-32768 * 2, 2));        /* the most negative quotient fits */
}

static uint32_t random_bcd(void) {
    uint32_t v = next_random(), r = 0;
    for (int i = 0; i < 8; i++) r |= ((v >> (4 * i)) % 10) << (4 * i);
    return r;
}

static void test_bcd(void) {
    for (int i = 0; i < 24; i++) {
        uint32_t a = random_bcd(), b = random_bcd();
        mix32(bcd_add32(a, b));
        mix32(bcd_sub32(a, b));
        mix32(bcd_sub32(b, a));
        mix32(bcd_negate8((uint8_t)a));
    }
    mix32(bcd_negate8(0));
}

static uint32_t rotl32(uint32_t v, unsigned n) { return n ? (v << n) | (v >> (32 - n)) : v; }
static uint16_t rotr16(uint16_t v, unsigned n) { return n ? (uint16_t)((v >> n) | (v << (16 - n))) : v; }
static uint8_t rotl8(uint8_t v, unsigned n) { return n ? (uint8_t)((v << n) | (v >> (8 - n))) : v; }

static void test_shifts(void) {
    for (unsigned n = 0; n < 32; n++) {
        uint32_t v = next_random();
        mix32(v << n);
        mix32(v >> n);
        mix32((uint32_t)((int32_t)v >> n));
        mix32(rotl32(v, n));
        mix32(rotr16((uint16_t)v, n & 15));
        mix32(rotl8((uint8_t)v, n & 7));
        mix32((uint32_t)(uint16_t)((uint16_t)v << (n & 15)));
        mix32((uint32_t)(int32_t)(int16_t)((int16_t)v >> (n & 15)));
        u64 w = ((u64)v << 32) | next_random();
        mix64(w << (n * 2));
        mix64(w >> (n * 2 + 1));
        mix64((u64)((s64)w >> (n * 2)));
        mix64(roxl32(v, n + 1, n & 1));
        mix32(roxr16((uint16_t)(v >> 7), (n * 5) % 63 + 1, ~n & 1));
    }
}

/* Deep recursion with many values live across each call, so that every
 * level saves and restores a large register set (MOVEM). */
__attribute__((noinline)) static uint32_t deep_call(uint32_t depth, uint32_t a, uint32_t b, uint32_t c,
                                                    uint32_t d) {
    if (depth == 0) return a ^ b ^ c ^ d;
    uint32_t e = a + b, f = b ^ c, g = c - d, h = d + depth, i = a ^ depth, j = b + c + d;
    uint32_t inner = deep_call(depth - 1, f, g, h, e);
    return inner + e * 3 + f + (g ^ h) + i + j;
}

static void test_calls(void) {
    for (uint32_t depth = 1; depth <= 40; depth += 13) mix32(deep_call(depth, next_random(), 7, 0x1234, depth));
}

static void test_memory(void) {
    uint8_t buffer[96], copy[96];
    for (int i = 0; i < 96; i++) buffer[i] = (uint8_t)next_random();
    memcpy(copy, buffer, sizeof buffer);
    mix8(memcmp(copy, buffer, sizeof buffer) == 0);
    memmove(buffer + 5, buffer, 60);  /* overlapping, upwards */
    memmove(buffer + 70, buffer + 72, 20);  /* overlapping, downwards */
    memset(buffer + 30, 0xA5, 9);
    digest = crc_update(digest, buffer, sizeof buffer);
    copy[40] = (uint8_t)(buffer[40] + 1);
    int order = memcmp(buffer, copy, sizeof buffer);
    mix8((uint8_t)(order < 0 ? 1 : order > 0 ? 2 : 0));
    char text[40];
    format_hex(text, 0xC0FFEE42u, 8);
    format_dec(text + 8, 4294967295u, 0);
    format_dec(text + 18, 42, 6);
    mix32((uint32_t)strlen(text));
    digest = crc_update(digest, (const uint8_t*)text, (uint32_t)strlen(text));
    mix8((uint8_t)(strcmp(text, "C0FFEE42") > 0));
    mix8((uint8_t)(strcmp("HALVORN", "HALVORN") == 0));
    mix8((uint8_t)(strcmp("ABC", "ABD") < 0));
}

static void test_sort(void) {
    int16_t values[160];
    for (int i = 0; i < 160; i++) values[i] = (int16_t)next_random();
    /* Shell sort with Knuth's gaps: signed 16-bit compares, indexed moves. */
    int gap = 1;
    while (gap < 160 / 3) gap = gap * 3 + 1;
    for (; gap > 0; gap /= 3)
        for (int i = gap; i < 160; i++) {
            int16_t v = values[i];
            int j = i;
            for (; j >= gap && values[j - gap] > v; j -= gap) values[j] = values[j - gap];
            values[j] = v;
        }
    uint8_t sorted = 1;
    for (int i = 1; i < 160; i++)
        if (values[i - 1] > values[i]) sorted = 0;
    mix8(sorted);
    for (int i = 0; i < 160; i++) mix32((uint32_t)(int32_t)values[i]);
}

static void test_crc(void) {
    uint8_t data[256];
    for (int i = 0; i < 256; i++) data[i] = (uint8_t)(i * 7 + 3);
    uint32_t table = crc_update(0, data, sizeof data);
    mix32(table);
    mix8(table == crc_bitwise(data, sizeof data));
    mix32(crc_update(0, (const uint8_t*)"123456789", 9));  /* 0xCBF43926 */
}

uint32_t selftest_run(void) {
    crc_init();
    digest = 0;
    lcg_state = 0x48414C56u;
    test_arithmetic();
    test_division();
    test_bcd();
    test_shifts();
    test_calls();
    test_memory();
    test_sort();
    test_crc();
    return digest;
}
