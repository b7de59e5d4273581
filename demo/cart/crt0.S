| The demo cartridge's fixed part in assembly: its vector table, the
| cartridge header that the system ROM checks (docs/demo-rom-set.md), the
| start-up that copies .data to work RAM, clears .bss and calls main, the
| VBlank and timer handlers, the bank call into the P2 ROM and __mulsi3
| for the C code.
#include "hw.h"

        .section .vectors,"ax"
        .long   WRAM_STACK_TOP, cart_start
        .rept   22
        .long   cart_unexpected
        .endr
        .long   cart_unexpected         | 24 spurious
        .long   cart_vblank             | 25 level 1
        .long   cart_timer              | 26 level 2
        .long   cart_level3             | 27 level 3
        .rept   36
        .long   cart_unexpected
        .endr

        .section .header,"a"
        .ascii  "HALVORN\0"             | 0x100 magic
        .word   1                       | 0x108 header version
        .word   4                       | 0x10A number of P2 banks
        .long   cart_start              | 0x10C entry point
        .long   WRAM_STACK_TOP          | 0x110 stack pointer at entry
        .long   cart_title              | 0x114 title, NUL-terminated
        .long   0, 0                    | 0x118 reserved
cart_title:
        .ascii  "HALVORN DEMO\0"
        .balign 2

        .section .text
        .globl  cart_start
cart_start:
#include "cart_start.inc"
        jsr     main
5:      bra.s   5b

| VBlank: acknowledge, kick the watchdog unless the demo stopped that,
| count the frame, and set the backdrop above the raster split.
cart_vblank:
        move.w  #4,LSPC_IRQ_ACK
        tst.b   WRAM_KICK
        beq.s   1f
        move.b  %d0,REG_WATCHDOG
1:      addq.l  #1,WRAM_FRAMES
        st      WRAM_VBLANK
        move.w  WRAM_BACKDROP_TOP,BACKDROP
        rte

| Display-position timer: the raster split's lower backdrop.
cart_timer:
        move.w  #2,LSPC_IRQ_ACK
        move.w  WRAM_BACKDROP_BOTTOM,BACKDROP
        rte

cart_level3:
        move.w  #1,LSPC_IRQ_ACK
        rte

| Any other exception: the demo has a fault; stop with interrupts masked,
| so the watchdog restarts the machine.
cart_unexpected:
        move.w  #0x2700,%sr
6:      bra.s   6b

| uint32_t bank_call(uint32_t bank, char* name): selects P2 bank `bank`,
| checks its "BANK" mark and calls the routine whose address it keeps at
| +8 with a1 = name; returns that routine's d0, or 0xFFFFFFFF without a mark.
        .globl  bank_call
bank_call:
        move.l  4(%sp),%d0
        move.w  %d0,BANK_REGISTER
        cmpi.l  #0x42414E4B,BANK_WINDOW
        bne.s   1f
        movea.l 8(%sp),%a1
        movea.l BANK_WINDOW+8,%a0
        jmp     (%a0)                   | the routine returns to our caller
1:      moveq   #-1,%d0
        rts

| __mulsi3(a, b): the low 32 bits of a x b from three MULU.W products.
        .globl  __mulsi3
__mulsi3:
        movem.l 4(%sp),%d0-%d1          | d0 = a, d1 = b
        move.l  %d2,%a0
        move.l  %d0,%d2
        swap    %d2
        mulu.w  %d1,%d2                 | ah x bl
        move.l  %d1,%a1
        swap    %d1
        mulu.w  %d0,%d1                 | bh x al
        add.w   %d1,%d2                 | only the low half of the cross sum counts
        swap    %d2
        clr.w   %d2
        move.l  %a1,%d1
        mulu.w  %d1,%d0                 | al x bl
        add.l   %d2,%d0
        move.l  %a0,%d2
        rts
