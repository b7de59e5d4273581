/* The cartridge's support routines for gcc on the plain 68000: 32- and
 * 64-bit division and modulo, 64-bit multiply and shifts (libgcc is built
 * for the 68020 and is never linked), the memory and string routines, and
 * number formatting. __mulsi3 is in crt0.S. Built for the cartridge only,
 * with loop-to-library-call rewriting off so memset cannot call itself. */
#include "support.h"

typedef unsigned long long u64;
typedef long long s64;

/* Shift-and-subtract division; den is not 0 (callers divide by zero only
 * through C's own undefined behaviour, which the demo never does). */
static uint32_t udivmod32(uint32_t num, uint32_t den, uint32_t* rem) {
    uint32_t quot = 0, r = 0;
    for (int i = 31; i >= 0; i--) {
        r = (r << 1) | ((num >> i) & 1);
        if (r >= den) {
            r -= den;
            quot |= 1u << i;
        }
    }
    *rem = r;
    return quot;
}

unsigned int __udivsi3(unsigned int a, unsigned int b) {
    uint32_t r;
    return udivmod32(a, b, &r);
}

unsigned int __umodsi3(unsigned int a, unsigned int b) {
    uint32_t r;
    udivmod32(a, b, &r);
    return r;
}

static uint32_t magnitude32(int v) { return v < 0 ? 0u - (uint32_t)v : (uint32_t)v; }

/* The quotient takes the sign of a XOR b, the remainder that of a. */
int __divsi3(int a, int b) {
    uint32_t r, q = udivmod32(magnitude32(a), magnitude32(b), &r);
    return (int)((a < 0) != (b < 0) ? 0u - q : q);
}

int __modsi3(int a, int b) {
    uint32_t r;
    udivmod32(magnitude32(a), magnitude32(b), &r);
    return (int)(a < 0 ? 0u - r : r);
}

static u64 udivmod64(u64 num, u64 den, u64* rem) {
    u64 quot = 0, r = 0;
    for (int i = 63; i >= 0; i--) {
        r = (r << 1) | ((num >> i) & 1);
        if (r >= den) {
            r -= den;
            quot |= 1ull << i;
        }
    }
    *rem = r;
    return quot;
}

u64 __udivdi3(u64 a, u64 b) {
    u64 r;
    return udivmod64(a, b, &r);
}

u64 __umoddi3(u64 a, u64 b) {
    u64 r;
    udivmod64(a, b, &r);
    return r;
}

static u64 magnitude64(s64 v) { return v < 0 ? 0ull - (u64)v : (u64)v; }

s64 __divdi3(s64 a, s64 b) {
    u64 r, q = udivmod64(magnitude64(a), magnitude64(b), &r);
    return (s64)((a < 0) != (b < 0) ? 0ull - q : q);
}

s64 __moddi3(s64 a, s64 b) {
    u64 r;
    udivmod64(magnitude64(a), magnitude64(b), &r);
    return (s64)(a < 0 ? 0ull - r : r);
}

/* 32 x 32 -> 64 from four 16 x 16 products (MULU.W each). */
static u64 umul32x32(uint32_t a, uint32_t b) {
    uint32_t al = a & 0xFFFF, ah = a >> 16, bl = b & 0xFFFF, bh = b >> 16;
    uint32_t ll = (uint32_t)(uint16_t)al * (uint16_t)bl;
    uint32_t lh = (uint32_t)(uint16_t)al * (uint16_t)bh;
    uint32_t hl = (uint32_t)(uint16_t)ah * (uint16_t)bl;
    uint32_t hh = (uint32_t)(uint16_t)ah * (uint16_t)bh;
    u64 mid = (u64)lh + hl;
    return ((u64)hh << 32) + (mid << 16) + ll;
}

u64 __muldi3(u64 a, u64 b) {
    uint32_t al = (uint32_t)a, ah = (uint32_t)(a >> 32);
    uint32_t bl = (uint32_t)b, bh = (uint32_t)(b >> 32);
    u64 low = umul32x32(al, bl);
    uint32_t cross = (uint32_t)umul32x32(al, bh) + (uint32_t)umul32x32(ah, bl);
    return low + ((u64)cross << 32);
}

typedef union {
    u64 all;
    struct {
        uint32_t high, low;  /* big-endian halves */
    } half;
} Split64;

u64 __ashldi3(u64 a, int b) {
    Split64 v;
    v.all = a;
    if (b == 0) return a;
    if (b >= 32) {
        v.half.high = v.half.low << (b - 32);
        v.half.low = 0;
    } else {
        v.half.high = (v.half.high << b) | (v.half.low >> (32 - b));
        v.half.low <<= b;
    }
    return v.all;
}

u64 __lshrdi3(u64 a, int b) {
    Split64 v;
    v.all = a;
    if (b == 0) return a;
    if (b >= 32) {
        v.half.low = v.half.high >> (b - 32);
        v.half.high = 0;
    } else {
        v.half.low = (v.half.low >> b) | (v.half.high << (32 - b));
        v.half.high >>= b;
    }
    return v.all;
}

s64 __ashrdi3(s64 a, int b) {
    Split64 v;
    v.all = (u64)a;
    if (b == 0) return a;
    int32_t high = (int32_t)v.half.high;
    if (b >= 32) {
        v.half.low = (uint32_t)(high >> (b - 32));
        v.half.high = (uint32_t)(high >> 31);
    } else {
        v.half.low = (v.half.low >> b) | (v.half.high << (32 - b));
        v.half.high = (uint32_t)(high >> b);
    }
    return (s64)v.all;
}

void* memcpy(void* dest, const void* src, size_t n) {
    uint8_t* d = (uint8_t*)dest;
    const uint8_t* s = (const uint8_t*)src;
    while (n--) *d++ = *s++;
    return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
    uint8_t* d = (uint8_t*)dest;
    const uint8_t* s = (const uint8_t*)src;
    if (d <= s || d >= s + n) return memcpy(dest, src, n);
    while (n--) d[n] = s[n];
    return dest;
}

void* memset(void* dest, int c, size_t n) {
    uint8_t* d = (uint8_t*)dest;
    while (n--) *d++ = (uint8_t)c;
    return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
    const uint8_t* x = (const uint8_t*)a;
    const uint8_t* y = (const uint8_t*)b;
    for (; n; n--, x++, y++)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

size_t strlen(const char* s) {
    const char* p = s;
    while (*p) p++;
    return (size_t)(p - s);
}

int strcmp(const char* a, const char* b) {
    while (*a && *a == *b) a++, b++;
    return (int)(uint8_t)*a - (int)(uint8_t)*b;
}
