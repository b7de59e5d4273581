| The fixture cartridge's fixed part: its vectors, the header the demo
| system ROM hands over to (docs/demo-rom-set.md), the start-up that
| copies .data to work RAM, clears .bss and calls main, and the VBlank
| handler: acknowledge, kick the watchdog, flag the frame.
#include "hw.h"

        .section .vectors,"ax"
        .long   WRAM_STACK_TOP, cart_start
        .rept   23
        .long   cart_unexpected
        .endr
        .long   cart_vblank             | 25 level 1
        .long   cart_ack_timer          | 26 level 2
        .long   cart_ack_reset          | 27 level 3
        .rept   36
        .long   cart_unexpected
        .endr

        .section .header,"a"
        .ascii  "HALVORN\0"
        .word   1, 0
        .long   cart_start, WRAM_STACK_TOP, cart_title, 0, 0
cart_title:
        .ascii  "HALVORN C FIXTURE\0"
        .balign 2

        .section .text
        .globl  cart_start
cart_start:
#include "cart_start.inc"
        move.w  #0x2000,%sr
        jsr     main
5:      bra.s   5b

cart_vblank:
        move.w  #4,LSPC_IRQ_ACK
        move.b  %d0,REG_WATCHDOG
        st      WRAM_VBLANK
        rte
cart_ack_timer:
        move.w  #2,LSPC_IRQ_ACK
        rte
cart_ack_reset:
        move.w  #1,LSPC_IRQ_ACK
        rte

cart_unexpected:
        move.w  #0x2700,%sr
6:      bra.s   6b
