| The fixture's hand-written 68000 routines, called from C (arguments on
| the stack, result in D0): the two kinds of jump table gcc and game code
| use, and a loop longer than the recompiler's routine budget.

        .text

| asm_word_table(k): k & 7 picks a case through a table of word offsets
| from the table's start, read PC-relative and jumped to PC-relative;
| cases 6 and 7 go through a second table reached from a LEA base, with a
| bound taken from a compare.
        .globl  asm_word_table
asm_word_table:
        move.l  4(%sp),%d0
        and.w   #7,%d0
        cmp.w   #5,%d0
        bhi.s   2f
        add.w   %d0,%d0
        move.w  1f(%pc,%d0.w),%d0
        jmp     1f(%pc,%d0.w)
1:      .word   w0-1b, w1-1b, w2-1b, w3-1b, w4-1b, w5-1b
2:      subq.w  #6,%d0
        add.w   %d0,%d0
        lea     3f(%pc),%a0
        move.w  (%a0,%d0.w),%d0
        jmp     (%a0,%d0.w)
3:      .word   w6-3b, w7-3b
w0:     moveq   #11,%d0
        rts
w1:     move.l  #0x1234,%d0
        rts
w2:     moveq   #-3,%d0
        rts
w3:     move.l  4(%sp),%d0
        not.l   %d0
        rts
w4:     move.l  4(%sp),%d0
        add.l   %d0,%d0
        rts
w5:     move.l  #0x55AA,%d0
        rts
w6:     move.l  4(%sp),%d0
        swap    %d0
        rts
w7:     moveq   #77,%d0
        rts

| asm_long_table(k): k & 7 picks a case from a table of long code
| pointers: cases 0-3 with a jump, 4-7 with a call from here.
        .globl  asm_long_table
asm_long_table:
        move.l  4(%sp),%d0
        and.w   #7,%d0
        lsl.w   #2,%d0
        lea     ltab,%a0
        movea.l (%a0,%d0.w),%a1
        cmp.w   #16,%d0
        bcc.s   1f
        jmp     (%a1)
1:      jsr     (%a1)
        addq.l  #1,%d0
        rts
        .balign 4
ltab:   .long   l0, l1, l2, l3, l4, l5, l6, l7
l0:     move.l  #0x100,%d0
        rts
l1:     move.l  #0x2000,%d0
        rts
l2:     move.l  4(%sp),%d0
        lsr.l   #1,%d0
        rts
l3:     move.l  #0x30003,%d0
        rts
l4:     moveq   #4,%d0
        rts
l5:     moveq   #50,%d0
        rts
l6:     move.l  #0x666,%d0
        rts
l7:     moveq   #-7,%d0
        rts

| asm_long_loop(seed): three turns of 1,100 instructions and a DBRA, the
| whole loop longer than the recompiler's routine budget.
        .globl  asm_long_loop
asm_long_loop:
        move.l  4(%sp),%d0
        moveq   #2,%d1
1:
        .rept   550
        addq.l  #3,%d0
        eor.l   %d1,%d0
        .endr
        dbra    %d1,1b
        rts
