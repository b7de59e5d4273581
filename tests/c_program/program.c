/* The fixture program: C whose code a first build cannot see through
 * constant calls alone. Function-pointer tables, switch statements dense
 * enough for gcc's jump tables, callbacks passed as arguments, handler
 * addresses stored in objects in RAM and called later, a state machine,
 * and the hand-written jump tables and long loop of routines.S. Every
 * round draws its choices from a seed, so one frame's work reaches every
 * case. */
#include "program.h"

#define ROUNDS 16
#define OBJECTS 8

/* FNV-1a's step, its multiply by 0x01000193 written as shifts. */
static uint32_t mix(uint32_t h, uint32_t v) {
    h ^= v;
    h += (h << 1) + (h << 4) + (h << 7) + (h << 8) + (h << 24);
    return h ^ (h >> 13);
}

/* ---- a table of operations, called through pointers */

static uint32_t op_add(uint32_t a, uint32_t b) { return a + b; }
static uint32_t op_sub(uint32_t a, uint32_t b) { return a - b; }
static uint32_t op_xor(uint32_t a, uint32_t b) { return a ^ b; }
static uint32_t op_and(uint32_t a, uint32_t b) { return (a & b) | 0x10; }
static uint32_t op_or(uint32_t a, uint32_t b) { return a | (b << 3); }
static uint32_t op_rotl(uint32_t a, uint32_t b) { return (a << (b & 7)) | (a >> (32 - (b & 7)) % 32); }
static uint32_t op_addx(uint32_t a, uint32_t b) { return (a << 2) + b + 1; }
static uint32_t op_max(uint32_t a, uint32_t b) { return a > b ? a : b; }

static uint32_t (*const operations[8])(uint32_t, uint32_t) = {
    op_add, op_sub, op_xor, op_and, op_or, op_rotl, op_addx, op_max,
};

/* ---- a dense switch */

static uint32_t classify(uint32_t k, uint32_t v) {
    switch (k & 15) {
    case 0: return v + 1;
    case 1: return v * 3;
    case 2: return v ^ 0x5A5A;
    case 3: return v >> 2;
    case 4: return v << 1;
    case 5: return ~v;
    case 6: return v - 77;
    case 7: return v & 0xFF00FF;
    case 8: return v | 0x8001;
    case 9: return (v << 4) + k;
    case 10: return v + 0x1234;
    case 11: return v ^ (v >> 7);
    case 12: return v * 5 + 1;
    case 13: return (v & 1) ? v + 9 : v - 9;
    case 14: return v >> 5;
    default: return v + k;
    }
}

/* ---- callbacks passed as arguments */

typedef uint32_t (*Visitor)(uint32_t acc, uint32_t item);

static uint32_t visit_sum(uint32_t acc, uint32_t item) { return acc + item; }
static uint32_t visit_hash(uint32_t acc, uint32_t item) { return mix(acc, item); }
static uint32_t visit_count_odd(uint32_t acc, uint32_t item) { return acc + (item & 1); }

static uint32_t __attribute__((noinline)) fold(const uint32_t* items, int n, uint32_t acc, Visitor visit) {
    for (int i = 0; i < n; i++) acc = visit(acc, items[i]);
    return acc;
}

/* ---- objects in RAM whose handlers are stored and called later */

struct Object;
typedef void (*Handler)(struct Object*);

struct Object {
    Handler update;
    uint32_t value;
    uint16_t state;
    uint16_t turns;
};

static struct Object objects[OBJECTS];

static void obj_idle(struct Object* o);
static void obj_walk(struct Object* o);
static void obj_jump(struct Object* o);
static void obj_fall(struct Object* o);

static void obj_idle(struct Object* o) {
    o->value += 1;
    if (++o->turns > 2) o->update = obj_walk;
}
static void obj_walk(struct Object* o) {
    o->value = o->value * 3 + 7;
    if (o->value & 4) o->update = obj_jump;
}
static void obj_jump(struct Object* o) {
    o->value ^= 0xA5A5;
    o->update = obj_fall;
}
static void obj_fall(struct Object* o) {
    o->value -= 5;
    o->turns = 0;
    o->update = obj_idle;
}

static const Handler first_handlers[4] = {obj_idle, obj_walk, obj_jump, obj_fall};

static void __attribute__((noinline)) spawn(uint32_t seed) {
    for (int i = 0; i < OBJECTS; i++) {
        objects[i].update = first_handlers[(seed + (uint32_t)i) & 3];
        objects[i].value = seed * 17 + (uint32_t)i;
        objects[i].state = 0;
        objects[i].turns = 0;
    }
}

static uint32_t __attribute__((noinline)) run_objects(int turns) {
    uint32_t h = 0;
    for (int t = 0; t < turns; t++)
        for (int i = 0; i < OBJECTS; i++) {
            objects[i].update(&objects[i]);
            h = mix(h, objects[i].value);
        }
    return h;
}

/* ---- a state machine over a byte string */

enum { S_START, S_WORD, S_NUMBER, S_SPACE, S_END };

static uint32_t __attribute__((noinline)) scan(const char* text) {
    int state = S_START;
    uint32_t words = 0, numbers = 0, value = 0;
    for (const char* p = text;; p++) {
        char ch = *p;
        switch (state) {
        case S_START:
        case S_SPACE:
            if (ch == 0) state = S_END;
            else if (ch >= '0' && ch <= '9') { state = S_NUMBER; value = value * 10 + (uint32_t)(ch - '0'); }
            else if (ch == ' ') state = S_SPACE;
            else { state = S_WORD; words++; }
            break;
        case S_WORD:
            if (ch == 0) state = S_END;
            else if (ch == ' ') state = S_SPACE;
            break;
        case S_NUMBER:
            if (ch >= '0' && ch <= '9') value = value * 10 + (uint32_t)(ch - '0');
            else { numbers++; state = ch == 0 ? S_END : S_SPACE; }
            break;
        }
        if (state == S_END) break;
    }
    return words << 24 | numbers << 16 | (value & 0xFFFF);
}

/* ---- one round and the digest */

static uint32_t round_of(uint32_t seed) {
    uint32_t items[12];
    uint32_t h = seed;
    for (int i = 0; i < 12; i++) {
        uint32_t k = seed * 7 + (uint32_t)i;
        items[i] = operations[k & 7](h, k);
        h = classify(k, items[i]);
    }
    static const Visitor visitors[4] = {visit_sum, visit_hash, visit_count_odd, visit_hash};
    h = mix(h, fold(items, 12, seed, visitors[seed & 3]));
    h = mix(h, fold(items, 6, h, visit_hash));
    spawn(seed);
    h = mix(h, run_objects(6));
    h = mix(h, scan("fenrik 917 rally 42 laps  and 3 cars"));
    h = mix(h, asm_word_table(seed));
    h = mix(h, asm_long_table(seed + 3));
    h = mix(h, asm_long_loop(h));
    return h;
}

uint32_t program_digest(void) {
    uint32_t digest = 0x811C9DC5u;
    for (uint32_t r = 0; r < ROUNDS; r++) digest = mix(digest, round_of(r));
    return digest;
}
