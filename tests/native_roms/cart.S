| The fixture set's P1 ROM (program ROM, 0x000000): its own code at 0x40,
| which never runs while the system ROM's vectors are mapped there, at
| 0x200 and 0x300 the code the system ROM calls, and at its very end an
| instruction whose immediate lies in work RAM. The byte at offset 0x200 of
| the ROM file (the word-swapped image) is the immediate of the moveq at
| 0x200: the changed set patches it.
        .section .text
        .rept   16
        .long   halt
        .endr
vector_code:
        moveq   #2,%d6                  | 0x40: the game's bytes, never run in this fixture
        rts
        .balign 4
        .rept   (0x100 - 0x44) / 4      | the rest of the 64 vectors
        .long   halt
        .endr

        .org    0x200
        moveq   #5,%d5                  | the changed set makes it 6
        rts
halt:   stop    #0x2700
        bra.s   halt

        .org    0x300
        moveq   #0,%d6                  | branches down into the vector page, where the
        bra.w   vector_code             | system ROM's bytes are mapped: d6 = 1

        .org    0xFFFFC
        moveq   #9,%d1                  | the last two words of the ROM: the opcode of
        .word   0x303C                  | move.w #imm,d0, its immediate the first word of work RAM
