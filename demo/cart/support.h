/* The cartridge's own small C library: memory and string routines (the
 * compiler also calls memcpy and memset by itself) and number formatting.
 * The multiply, divide and 64-bit shift routines that gcc calls for the
 * plain 68000 live in support.c too but are never called by name. On the
 * host the same names come from the C library. */
#ifndef HV_DEMO_SUPPORT_H
#define HV_DEMO_SUPPORT_H
#include <stddef.h>
#include <stdint.h>

void* memcpy(void* dest, const void* src, size_t n);
void* memmove(void* dest, const void* src, size_t n);
void* memset(void* dest, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
size_t strlen(const char* s);
int strcmp(const char* a, const char* b);

/* Writes the low `digits` hex digits of value, upper case, and a NUL; returns out. */
char* format_hex(char* out, uint32_t value, int digits);
/* Writes value in decimal, zero-padded to at least `width` digits, and a NUL. */
char* format_dec(char* out, uint32_t value, int width);

#endif
