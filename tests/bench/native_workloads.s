| CPU-bound guest workloads for native_bench, one per instruction family
| group, each an endless loop at a fixed address (linked at 0, a flat
| binary). They touch only work RAM (A5 holds its base, A7 the stack) and
| never an I/O port, so a run is the CPU alone. The addresses are the ones
| native_bench.cpp starts at.
        .text

| ---- data movement and logic
        .org    0x1000
data_workload:
        lea     0x100000,%a5
        move.l  #0x12345678,%d0
        moveq   #0,%d4
data_outer:
        movea.l %a5,%a0
        lea     0x200(%a5),%a1
        moveq   #31,%d7
data_loop:
        move.l  %d0,(%a0)+
        move.w  %d0,%d1
        swap    %d0
        move.b  %d0,%d2
        ext.w   %d2
        ext.l   %d2
        and.l   %d1,%d2
        or.w    %d0,%d2
        eor.l   %d2,%d0
        not.b   %d1
        move.l  -4(%a0),%d3
        andi.w  #0x0FF0,%d3
        ori.l   #0x01000001,%d3
        eori.b  #0x5A,%d3
        move.w  %d3,(%a1)+
        move.b  %d1,2(%a1)
        exg     %d1,%d3
        moveq   #-7,%d5
        and.b   %d5,%d1
        tst.l   %d3
        clr.w   %d5
        lea     4(%a1),%a2
        movea.w %d1,%a3
        move.l  %a3,%d6
        or.l    %d6,%d4
        movem.l %d0-%d3,(%a2)
        movem.l (%a2),%d0-%d3
        dbra    %d7,data_loop
        bra     data_outer

| ---- arithmetic, multiply and divide included
        .org    0x2000
arith_workload:
        lea     0x101000,%a5
        moveq   #1,%d0
        move.l  #0x00012345,%d1
        moveq   #0,%d4
arith_outer:
        movea.l %a5,%a0
        moveq   #31,%d7
arith_loop:
        add.l   %d1,%d0
        addq.w  #3,%d0
        sub.w   %d7,%d1
        subq.l  #1,%d1
        addi.l  #0x00010001,%d4
        subi.w  #0x0101,%d4
        cmp.w   %d0,%d1
        cmpi.l  #0x7FFF0000,%d4
        neg.w   %d2
        add.w   %d0,%d2
        addx.l  %d1,%d2
        subx.l  %d0,%d3
        move.w  %d0,%d5
        mulu.w  %d1,%d5
        move.w  %d1,%d6
        muls.w  %d0,%d6
        move.l  %d5,%d3
        moveq   #7,%d6
        or.w    %d1,%d6
        divu.w  %d6,%d3
        move.l  %d5,%d2
        divs.w  %d6,%d2
        add.l   %d3,(%a0)+
        sub.w   %d2,(%a0)
        adda.w  %d7,%a0
        suba.w  %d7,%a0
        cmpa.l  %a5,%a0
        dbra    %d7,arith_loop
        bra     arith_outer

| ---- shifts, rotates and bits
        .org    0x3000
shift_workload:
        lea     0x102000,%a5
        move.l  #0x9ABCDEF1,%d0
        moveq   #5,%d6
shift_outer:
        movea.l %a5,%a0
        moveq   #31,%d7
shift_loop:
        move.l  %d0,%d1
        lsl.l   #3,%d1
        lsr.w   #2,%d1
        asl.w   #1,%d1
        asr.l   #4,%d1
        rol.l   #5,%d0
        ror.w   #3,%d0
        roxl.l  #1,%d1
        roxr.w  #2,%d1
        move.l  %d0,%d2
        lsl.l   %d6,%d2
        asr.w   %d6,%d2
        ror.l   %d6,%d2
        btst    #3,%d0
        sne     %d3
        bset    #7,%d2
        bclr    %d6,%d2
        bchg    #0,%d0
        btst    %d7,%d1
        seq     %d4
        move.w  %d2,(%a0)
        lsr.w   (%a0)
        asl.w   (%a0)+
        bset    #1,(%a0)
        addq.l  #1,%d6
        andi.w  #15,%d6
        dbra    %d7,shift_loop
        bra     shift_outer

| ---- control flow: branches, loops, calls and returns
        .org    0x4000
control_workload:
        lea     0x103000,%a5
        moveq   #0,%d0
        moveq   #0,%d1
control_outer:
        moveq   #15,%d7
control_loop:
        addq.l  #1,%d0
        btst    #0,%d0
        beq.s   1f
        addq.l  #1,%d1
1:      cmp.l   %d1,%d0
        bhi.s   2f
        subq.l  #1,%d1
2:      bsr.s   control_leaf
        moveq   #3,%d6
3:      addq.w  #1,%d2
        dbra    %d6,3b
        jsr     control_far
        tst.w   %d2
        bmi.s   4f
        bra.s   5f
4:      clr.w   %d2
5:      dbra    %d7,control_loop
        bra     control_outer
control_leaf:
        move.l  %d0,%d3
        andi.l  #0xFF,%d3
        rts
control_far:
        cmpi.w  #100,%d3
        blt.s   6f
        addq.w  #1,%d4
6:      bsr.s   control_leaf
        rts
