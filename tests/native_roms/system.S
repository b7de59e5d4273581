| The fixture set's system ROM, 128 KB at 0xC00000. Its vectors 16-17
| (0x40-0x47) hold code, which runs at address 0x40 while the system ROM's
| vectors are mapped at page 0; the program ROM has other code there. The
| boot first calls the program ROM's empty-mask movem forms (which store
| their registers at 0x100080 and leave a0-a6 as they set them), then the
| code at 0x40, directly and through the program ROM's branch down to it,
| then the program ROM's last instruction, whose immediate it has stored in
| work RAM, the first bank's code in the banked window (which switches to
| the second bank as it runs), the program ROM's code and its own, stores
| the registers at 0x100000 and stops with interrupts masked.
| The byte at offset 0x180 of the ROM file (the word-swapped image) is the
| immediate of the moveq at 0xC00180: the changed set patches it.
        .section .text
        .globl  _start
_start:
        .long   0x10F300, boot          | 0-1: stack, reset (the mask stays 7)
        .rept   14
        .long   halt
        .endr
        moveq   #1,%d6                  | 0x40, vector 16: run by the jsr below
        rts
        .balign 4
        .rept   (0x100 - 0x44) / 4      | the rest of the 64 vectors
        .long   halt
        .endr

boot:
        jsr     0x000400                | every movem with an empty mask
        jsr     0x000040                | the system ROM's bytes at 0x40 set d6 = 1
        move.l  %d6,%d2
        jsr     0x000300                | the program ROM's branch to 0x40: d6 = 1 again
        move.l  #0x12344E75,0x100000    | the immediate and an rts after the program ROM's end
        jsr     0x0FFFFC                | d1 = 9, d0.w = 0x1234 read from work RAM
        move.b  #0,0x2FFFF1             | the first bank in the window
        jsr     0x200400                | leaves in the second bank: d7 = 1
        jsr     0x000200                | the program ROM's code: d5 = 5
        jsr     system_value
        movem.l %d0-%d7/%a0-%a6,0x100000
halt:   stop    #0x2700
        bra.s   halt

        .org    0x180
system_value:
        moveq   #3,%d4                  | the changed set makes it 4
        rts
