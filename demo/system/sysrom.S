| halvorn's own system ROM, 128 KB at 0xC00000. At reset it acknowledges
| every interrupt request, kicks the watchdog, counts the boot in backup
| RAM, shows a short splash on the system fix layer, pings the system Z80
| and hands the machine to the cartridge named by the header at 0x000100:
| cartridge fix layer and Z80 ROM, cartridge vectors at address 0, the
| header's stack and entry point, interrupts still masked. Without a valid
| header it stays on the splash, kicking the watchdog from VBlank.
#include "hw.h"

        .equ    SPLASH_FRAMES, 16
        .equ    PAL_TEXT, 0x1000        | fix palette 1
        .equ    PAL_TITLE, 0x2000       | fix palette 2

        .section .text
        .globl  _start
_start:
| Vectors 0-63: only 0-31 reach address 0 (the vector page), the rest
| keep the table whole.
        .long   WRAM_STACK_TOP, boot
        .rept   22
        .long   unexpected
        .endr
        .long   unexpected              | 24 spurious
        .long   vblank                  | 25 level 1: VBlank
        .long   timer                   | 26 level 2: display-position timer
        .long   level3                  | 27 level 3: reset request
        .rept   36
        .long   unexpected
        .endr
        .ascii  "HALVORN SYSTEM ROM 1.0\0"
        .balign 2

boot:
        move.w  #0x2700,%sr
        lea     WRAM_STACK_TOP,%sp
        move.w  #7,LSPC_IRQ_ACK         | drop the reset's level-3 request and any other
        move.b  %d0,REG_WATCHDOG
        clr.l   SYS_FRAMES
        bsr     clear_fix
        bsr     clear_sprites
        bsr     set_palette

| Boot counter: initialised on the first boot after power-on, counted up
| on every boot after that (watchdog resets keep backup RAM).
        move.b  %d0,REG_BRAM_UNLOCK
        cmpi.l  #0x48564252,BRAM_MAGIC  | "HVBR"
        beq.s   1f
        move.l  #0x48564252,BRAM_MAGIC
        clr.l   BRAM_BOOTS
1:      addq.l  #1,BRAM_BOOTS
        move.b  %d0,REG_BRAM_LOCK

        lea     text_title,%a0
        moveq   #2,%d0
        moveq   #4,%d1
        move.w  #PAL_TITLE,%d2
        bsr     print
        lea     text_boots,%a0
        moveq   #2,%d0
        moveq   #6,%d1
        move.w  #PAL_TEXT,%d2
        bsr     print
        move.l  BRAM_BOOTS,%d3
        moveq   #8,%d4
        moveq   #14,%d0
        moveq   #6,%d1
        bsr     print_hex

| Ping the system Z80: command 0x01 must come back as 0x81.
        move.b  #0x01,REG_SOUND
        move.w  #4000,%d5
2:      cmpi.b  #0x81,REG_SOUND
        dbeq    %d5,2b
        lea     text_sound_ok,%a0
        beq.s   3f
        lea     text_sound_none,%a0
3:      moveq   #2,%d0
        moveq   #7,%d1
        move.w  #PAL_TEXT,%d2
        bsr     print

| The cartridge header: magic, then the entry point and the stack.
        cmpi.l  #CART_MAGIC0,CART_HEADER
        bne.s   no_cartridge
        cmpi.l  #CART_MAGIC1,CART_HEADER+4
        bne.s   no_cartridge
        movea.l CART_HEADER+0x14,%a0    | title
        moveq   #2,%d0
        moveq   #9,%d1
        move.w  #PAL_TEXT,%d2
        bsr     print

        move.w  #0x2000,%sr             | VBlank counts the splash frames
4:      cmpi.l  #SPLASH_FRAMES,SYS_FRAMES
        blt.s   4b
        move.w  #0x2700,%sr
        move.w  #7,LSPC_IRQ_ACK
        move.b  %d0,REG_WATCHDOG
        move.b  %d0,REG_FIX_CART        | cartridge fix layer and Z80 ROM
        move.b  %d0,REG_VEC_CART        | cartridge vectors at address 0
        movea.l CART_HEADER+0x10,%sp
        movea.l CART_HEADER+0x0C,%a0
        jmp     (%a0)

no_cartridge:
        lea     text_no_cart,%a0
        moveq   #2,%d0
        moveq   #9,%d1
        move.w  #PAL_TITLE,%d2
        bsr     print
        move.w  #0x2000,%sr
5:      stop    #0x2000
        bra.s   5b

| Interrupts while the system ROM owns the vectors.
vblank:
        move.w  #4,LSPC_IRQ_ACK
        move.b  %d0,REG_WATCHDOG
        addq.l  #1,SYS_FRAMES
        rte
timer:
        move.w  #2,LSPC_IRQ_ACK
        rte
level3:
        move.w  #1,LSPC_IRQ_ACK
        rte
| Any other exception: stop kicking, so the watchdog restarts the machine.
unexpected:
        move.w  #0x2700,%sr
6:      bra.s   6b

| clear_fix: every fix map cell to the blank character.
clear_fix:
        move.w  #VRAM_FIX,LSPC_ADDR
        move.w  #1,LSPC_MODULO
        move.w  #0x500-1,%d0
1:      move.w  #0x0020,LSPC_DATA
        dbra    %d0,1b
        rts

| clear_sprites: size 0 for every sprite, full size for the shrink words.
clear_sprites:
        move.w  #1,LSPC_MODULO
        move.w  #VRAM_SHRINK,LSPC_ADDR
        move.w  #0x200-1,%d0
1:      move.w  #0x0FFF,LSPC_DATA
        dbra    %d0,1b
        move.w  #0x200-1,%d0
1:      clr.w   LSPC_DATA               | 0x8200-0x83FF: the vertical words
        dbra    %d0,1b
        rts

| set_palette: text white on a dark blue backdrop, the title in yellow.
set_palette:
        lea     PALETTE_RAM+16*2,%a0
        move.w  #0x8000,(%a0)+          | palette 1
        move.w  #0x7FFF,(%a0)+
        move.w  #0x8222,(%a0)+
        lea     PALETTE_RAM+32*2,%a0
        move.w  #0x8000,(%a0)+          | palette 2
        move.w  #0x7FF0,(%a0)+
        move.w  #0x8420,(%a0)+
        move.w  #0x0004,BACKDROP
        rts

| print: the NUL-terminated text at a0 from column d0, row d1, with the
| palette bits d2.
print:
        bsr.s   set_cursor
1:      moveq   #0,%d0
        move.b  (%a0)+,%d0
        beq.s   2f
        or.w    %d2,%d0
        move.w  %d0,LSPC_DATA
        bra.s   1b
2:      rts

| set_cursor: fix cell of column d0, row d1; the data port then walks right.
set_cursor:
        lsl.w   #5,%d0
        add.w   %d1,%d0
        addi.w  #VRAM_FIX,%d0
        move.w  %d0,LSPC_ADDR
        move.w  #32,LSPC_MODULO
        rts

| print_hex: the low d4 hex digits of d3 at column d0, row d1, palette d2.
print_hex:
        bsr.s   set_cursor
        move.w  %d4,%d1
        lsl.w   #2,%d1
        ror.l   %d1,%d3                 | first digit to the top nibble's place
        subq.w  #1,%d4
1:      rol.l   #4,%d3
        moveq   #15,%d0
        and.w   %d3,%d0
        move.b  hex_digits(%pc,%d0.w),%d0
        or.w    %d2,%d0
        move.w  %d0,LSPC_DATA
        dbra    %d4,1b
        rts
hex_digits:
        .ascii  "0123456789ABCDEF"

text_title:      .ascii "HALVORN SYSTEM ROM 1.0\0"
text_boots:      .ascii "BOOT COUNT\0"
text_sound_ok:   .ascii "SOUND CPU OK\0"
text_sound_none: .ascii "SOUND CPU --\0"
text_no_cart:    .ascii "NO CARTRIDGE HEADER\0"
        .balign 2
