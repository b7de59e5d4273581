| Programs of the static discovery and proportion cases (discovery_test.cpp),
| one per d_ label, each translated with that label as its only root. t_
| labels are what a rule must find; n_ labels are code that it must not
| take (past a table's bound, behind a data register). Every t_ and n_
| routine is `moveq #n,d0; rts`, so each is code.
        .macro  leaf name, n
\name:  moveq   #\n,%d0
        rts
        .endm

        .text
| Address 0 runs as code (an RTS), yet a null pointer in a table is no
| code: the vector tables never are.
n_null: rts
        .org    0x1000
| ---- address registers with a known value at JSR and JMP -----------------
d_lea_abs:
        lea     t_lea_abs.l,%a2
        jsr     (%a2)
        jsr     (%a2)           | A2 survives the call
        rts
d_lea_pc:
        lea     (t_lea_pc,%pc),%a0
        jmp     (%a0)
d_lea_d16:
        lea     t_d16_base.l,%a1
        lea     4(%a1),%a3
        jsr     (%a3)
        rts
d_movea_l:
        movea.l #t_movea_l,%a4
        jsr     (%a4)
        rts
d_movea_w:
        movea.w #t_movea_w,%a5
        jmp     (%a5)
d_movea_reg:
        lea     t_reg_base.l,%a0
        movea.l %a0,%a1
        jsr     8(%a1)
        rts
| Two paths set A6 to two targets: both are found.
d_two_paths:
        tst.w   %d1
        beq.s   1f
        lea     t_path_a.l,%a6
        bra.s   2f
1:      lea     t_path_b.l,%a6
2:      jmp     (%a6)

| ---- jump tables ----------------------------------------------------------
| Word offsets from a PC-relative base, guarded by cmp #3 / bhi: four
| entries, and the fifth word (which names code too) is past the bound.
d_word_table:
        cmp.w   #3,%d0
        bhi.s   9f
        add.w   %d0,%d0
        move.w  (w_table,%pc,%d0.w),%d0
        jmp     (w_table,%pc,%d0.w)
w_table:
        .word   t_w0-w_table, t_w1-w_table, t_w2-w_table, t_w3-w_table, n_w4-w_table
9:      rts
        leaf    t_w0, 0
        leaf    t_w1, 1
        leaf    t_w2, 2
        leaf    t_w3, 3
        leaf    n_w4, 4
| The same without a guard: entries are read while they name code, and the
| odd word ends the table.
d_word_table_open:
        add.w   %d0,%d0
        move.w  (o_table,%pc,%d0.w),%d0
        jmp     (o_table,%pc,%d0.w)
o_table:
        .word   t_o0-o_table, t_o1-o_table, 1, n_o3-o_table
        leaf    t_o0, 0
        leaf    t_o1, 1
        leaf    n_o3, 3
| gcc's switch: the bound in a register (moveq #2 / cmp.l d0,d1 / bcs to
| the default), the index doubled as a long, the jump 2 bytes past its
| extension word: three entries.
d_word_table_gcc:
        moveq   #2,%d1
        cmp.l   %d0,%d1
        bcs.s   1f
        add.l   %d0,%d0
        move.w  (g_table,%pc,%d0.l),%d0
        jmp     (2,%pc,%d0.w)
g_table:
        .word   t_g0-g_table, t_g1-g_table, t_g2-g_table, n_g3-g_table
1:      rts
        leaf    t_g0, 0
        leaf    t_g1, 1
        leaf    t_g2, 2
        leaf    n_g3, 3
| Offsets added to a LEA base, guarded by cmp #1 / bls into the table.
d_word_table_lea:
        lea     (l_table,%pc),%a0
        cmp.l   #1,%d0
        bls.s   1f
        rts
1:      add.l   %d0,%d0
        move.w  (0,%a0,%d0.l),%d0
        jmp     (0,%a0,%d0.w)
l_table:
        .word   t_l0-l_table, t_l1-l_table, n_l2-l_table
        leaf    t_l0, 0
        leaf    t_l1, 1
        leaf    n_l2, 2
| Long code pointers through a PC-relative base, guarded by cmp #2 / bcc
| (index below 3): three entries.
d_long_table:
        cmp.w   #3,%d0
        bcc.s   1f
        lsl.w   #2,%d0
        movea.l (p_table,%pc,%d0.w),%a1
        jsr     (%a1)
1:      rts
        .even
p_table:
        .long   t_p0, t_p1, t_p2, n_p3
        leaf    t_p0, 0
        leaf    t_p1, 1
        leaf    t_p2, 2
        leaf    n_p3, 3

| ---- constants that name code ---------------------------------------------
d_constants:
        pea     t_pea.l
        lea     0x100000,%a0
        move.l  #t_store,4(%a0)         | a handler stored into a RAM object
        movea.l #t_movea_const,%a3
        move.l  #n_data_reg,%d1         | taken for a number
        lea     r_table.l,%a2           | a ROM table of handlers
        addq.l  #4,%sp
        rts
        .even
r_table:
        .long   t_rom0, t_rom1, 0, n_rom3
        leaf    t_pea, 0
        leaf    t_store, 1
        leaf    t_movea_const, 2
        leaf    n_data_reg, 3
        leaf    t_rom0, 4
        leaf    t_rom1, 5
        leaf    n_rom3, 6

| ---- idle loop reached by fall-through ------------------------------------
d_idle:
        moveq   #1,%d0
d_idle_loop:
        bra.s   d_idle_loop

        .align  4
        leaf    t_lea_abs, 1
        leaf    t_lea_pc, 2
t_d16_base:
        .long   0
        leaf    t_d16, 3
        leaf    t_movea_l, 4
        leaf    t_movea_w, 5
t_reg_base:
        .long   0, 0
        leaf    t_reg, 6
        leaf    t_path_a, 7
        leaf    t_path_b, 8

| ---- a loop longer than the routine budget --------------------------------
        .org    0x4000
d_long_loop:
        moveq   #0,%d0
d_long_loop_head:
        .rept   1100
        addq.l  #1,%d0
        .endr
        bra.w   d_long_loop_head
