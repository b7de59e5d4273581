| The fixture set's P1 ROM (program ROM, 0x000000): its own code at 0x40,
| which never runs while the system ROM's vectors are mapped there, at
| 0x200, 0x300 and 0x400 the code the system ROM calls, and at its very
| end an instruction whose immediate lies in work RAM. The byte at offset
| 0x200 of the ROM file (the word-swapped image) is the immediate of the
| moveq at 0x200: the changed set patches it.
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

| Every form of movem with an empty mask, .w and .l, to memory and to
| registers: each moves nothing and changes no register, not even the
| address register of (An)+ and -(An). The bases point into a pattern of
| 16 longs at 0x100040 (a1 at its end, for -(An); abs.w, which cannot
| reach work RAM, names this code) and the registers, set to known values
| first, are stored after it at 0x100080: a form that wrote would change
| the pattern, one that read or stepped its register would change the
| registers stored.
        .org    0x400
empty_masks:
        lea     0x100040,%a0
        moveq   #15,%d0
1:      move.l  #0xA5A5A5A5,(%a0)+
        dbra    %d0,1b
        moveq   #4,%d0                  | the index of the (d8,An,Xn) and (d8,PC,Xn) forms
        move.l  #0x10000001,%d1
        move.l  #0x20000002,%d2
        move.l  #0x30000003,%d3
        move.l  #0x40000004,%d4
        move.l  #0x50000005,%d5
        move.l  #0x60000006,%d6
        move.l  #0x70000007,%d7
        lea     0x100040,%a0            | (An)
        lea     0x100080,%a1            | -(An)
        lea     0x100050,%a2            | (An)+
        lea     0x100060,%a3            | (d16,An)
        lea     0x100070,%a4            | (d8,An,Xn) to memory
        lea     0x100044,%a5            | (d8,An,Xn) to registers
        lea     0x100048,%a6            | the same, indexed by a0.w
        movem.w #0,(%a0)
        movem.l #0,(%a0)
        movem.w #0,-(%a1)
        movem.l #0,-(%a1)
        movem.w #0,8(%a3)
        movem.l #0,-8(%a3)
        movem.w #0,4(%a4,%d0.w)
        movem.l #0,-4(%a4,%d0.l)
        movem.w #0,(0x0400).w
        movem.l #0,(0x0400).w
        movem.w #0,0x100058
        movem.l #0,0x100058
        movem.w (%a0),#0
        movem.l (%a0),#0
        movem.w (%a2)+,#0
        movem.l (%a2)+,#0
        movem.w 8(%a3),#0
        movem.l -8(%a3),#0
        movem.w 4(%a5,%d0.w),#0
        movem.l -0x3C(%a6,%a0.w),#0
        movem.w (0x0400).w,#0
        movem.l (0x0400).w,#0
        movem.w 0x100058,#0
        movem.l 0x100058,#0
pc_base:
        movem.w empty_masks(%pc),#0
        movem.l empty_masks(%pc),#0
        movem.w pc_base(%pc,%d0.w),#0
        movem.l pc_base(%pc,%d0.l),#0
        movem.l %d0-%d7/%a0-%a6,0x100080
        rts

        .org    0xFFFFC
        moveq   #9,%d1                  | the last two words of the ROM: the opcode of
        .word   0x303C                  | move.w #imm,d0, its immediate the first word of work RAM
