| Fixture programs of the recompiler tests. Three sections, linked at the
| bases of the three translated regions: .text at 0x000000 (vectors, a small
| program whose coverage the tests inspect, and one snippet per fx_ label),
| .bank at 0x200000 (the banked window with bank 0) and .sys at 0xC00000
| (the system ROM). Each fx_ label is a snippet that the generator turns
| into a routine of that name; most end at a STOP, which no routine
| translates, so the routine returns with pc there. Labels ending in _end
| or _next, and at_ labels, only name addresses for the tests.

| Vector 0 (the stack pointer), then the reset, vector 2 and vector 3
| handlers, then one handler for all the rest.
        .macro  vectors reset, v2, v3, other
        .long   0x0010F000
        .long   \reset, \v2, \v3
        .rept   60
        .long   \other
        .endr
        .endm

        .text
        vectors cov_start, cov_ram_jump, cov_odd_jump, cov_handler

| ---- the coverage program ------------------------------------------------
        .org    0x10000
cov_start:
        move.w  #3,%d7
cov_loop:
        addq.w  #1,%d0
        dbra    %d7,cov_loop
        jsr     cov_sub_0
cov_return_jsr:
        bsr.w   cov_sub_1
cov_return_bsr:
        jsr     bank_sub
        jsr     sys_sub
cov_return_sys:
        moveq   #0,%d4
| A loop whose head is also the root of a routine of its own (the system
| ROM calls it).
cov_loop2:
        addq.w  #1,%d3
        dbra    %d6,cov_loop2
        .irp    n,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29
        jsr     cov_sub_\n
        .endr
        jmp     cov_far
        .irp    n,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29
cov_sub_\n:
        moveq   #\n,%d1
        rts
        .endr
cov_far:
        bra.s   cov_far
cov_handler:
        rte
| Constant targets without an entry point: work RAM and an odd address.
cov_ram_jump:
        jmp     0x00100400
cov_odd_jump:
        jmp     0x00010001

| ---- snippets ------------------------------------------------------------
        .org    0x18000
fx_loop:
        move.b  %d6,(%a4)+
        dbra    %d7,fx_loop
fx_loop_end:
        stop    #0x2700

fx_bra_self:
        bra.s   fx_bra_self

fx_bra_odd:
        .word   0x6001          | bra.s to the odd address 3 bytes on
        stop    #0x2700

fx_unclaimed:
        .word   0x1040
        stop    #0x2700

fx_trap15:
        trap    #15
        stop    #0x2700

fx_asl:
        asl.w   %d0,%d2
fx_asl_end:
        stop    #0x2700

fx_movem_cost:
        movem.l %d2-%d5/%a4-%a5,(%a4)
fx_movem_cost_end:
        stop    #0x2700

fx_bne_back:
        nop
        bne.w   fx_bne_back
fx_bne_back_end:
        stop    #0x2700

fx_beq_forward:
        beq.s   fx_beq_forward_target
        nop
fx_beq_forward_target:
        nop
fx_beq_forward_end:
        stop    #0x2700

fx_beq_self:
        beq.s   fx_beq_self
fx_beq_self_end:
        stop    #0x2700

fx_jsr_index:
        jsr     (0,%a3,%d7.w)
fx_jsr_index_next:
        stop    #0x2700

fx_jmp_a1:
        jmp     (%a1)

fx_rts:
        rts

fx_rtr:
        rtr

fx_rte:
        rte

fx_move_sr:
        move.w  #0x2700,%sr
fx_move_sr_end:
        stop    #0x2700

fx_ori_sr:
        ori.w   #0x4EB9,%sr
fx_ori_sr_end:
        stop    #0x2700

fx_andi_ccr:
        andi.b  #0x1E,%ccr
        nop
fx_andi_ccr_end:
        stop    #0x2700

fx_trapv:
        trapv
fx_trapv_next:
        nop
fx_trapv_end:
        stop    #0x2700

fx_chk:
        chk.w   %d0,%d1
fx_chk_next:
        nop
fx_chk_end:
        stop    #0x2700

fx_move_from_usp:
        move.l  %usp,%a5
fx_move_from_usp_end:
        stop    #0x2700

fx_move_to_usp:
        move.l  %a5,%usp
fx_move_to_usp_end:
        stop    #0x2700

fx_dbeq:
        dbeq    %d0,fx_dbeq
fx_dbeq_end:
        stop    #0x2700

fx_dbra:
        dbra    %d0,fx_dbra
fx_dbra_end:
        stop    #0x2700

fx_move_w_store:
        move.w  %d0,(%a0)
fx_move_w_store_end:
        stop    #0x2700

fx_move_b_store:
        move.b  %d0,(%a0)
fx_move_b_store_end:
        stop    #0x2700

fx_move_l_store:
        move.l  %d0,(%a0)
fx_move_l_store_end:
        stop    #0x2700

fx_move_l_load:
        move.l  (%a0),%d1
fx_move_l_load_end:
        stop    #0x2700

fx_move_l_push:
        move.l  %d0,-(%a7)
fx_move_l_push_end:
        stop    #0x2700

fx_add_l_push:
        add.l   %d0,-(%a7)
fx_add_l_push_end:
        stop    #0x2700

fx_move_b_push_a7:
        move.b  %d0,-(%a7)
fx_move_b_push_a7_end:
        stop    #0x2700

fx_move_b_push_a1:
        move.b  %d0,-(%a1)
fx_move_b_push_a1_end:
        stop    #0x2700

fx_move_b_pop_a7:
        move.b  (%a7)+,%d0
fx_move_b_pop_a7_end:
        stop    #0x2700

fx_movem_l_push:
        movem.l %d0/%d1/%a6,-(%a7)
fx_movem_l_push_end:
        stop    #0x2700

fx_movem_w_push:
        movem.w %d0-%d1,-(%a7)
fx_movem_w_push_end:
        stop    #0x2700

fx_movem_w_load:
        movem.w (%a0)+,%d0/%a1
fx_movem_w_load_end:
        stop    #0x2700

fx_movea_l_postinc:
        movea.l (%a0)+,%a0
fx_movea_l_postinc_end:
        stop    #0x2700

fx_move_l_a7_push:
        move.l  %a7,-(%a7)
fx_move_l_a7_push_end:
        stop    #0x2700

fx_tst_dead:
        tst.b   (0,%a4,%d4.l)
        moveq   #0,%d0
fx_tst_dead_end:
        stop    #0x2700

fx_clr_w:
        clr.w   (%a0)
fx_clr_w_end:
        stop    #0x2700

fx_ori_b_abs:
        ori.b   #0x7C,0x8600.w
fx_ori_b_abs_end:
        stop    #0x2700

fx_move_w_postinc_both:
        move.w  (%a0)+,(%a0)+
fx_move_w_postinc_both_end:
        stop    #0x2700

fx_move_l_predec_both:
        move.l  -(%a0),-(%a0)
fx_move_l_predec_both_end:
        stop    #0x2700

fx_movea_l_predec:
        movea.l -(%a4),%a4
fx_movea_l_predec_end:
        stop    #0x2700

fx_st_d16:
        st      (8,%a6)
fx_st_d16_end:
        stop    #0x2700

fx_clr_l:
        clr.l   (%a0)
fx_clr_l_end:
        stop    #0x2700

fx_movem_l_push_a7:
        movem.l %d0/%a7,-(%a7)
fx_movem_l_push_a7_end:
        stop    #0x2700

fx_movem_l_load_postinc:
        movem.l (%a0)+,%d0/%a0
fx_movem_l_load_postinc_end:
        stop    #0x2700

fx_move_b_abs_port:
        move.b  %d0,0x300001
fx_move_b_abs_port_end:
        stop    #0x2700

fx_move_w_index_long:
        move.w  (-2,%a1,%a2.l),%d0
fx_move_w_index_long_end:
        stop    #0x2700

fx_movem_l_store_d16:
        movem.l %d0-%d1,(6,%a0)
fx_movem_l_store_d16_end:
        stop    #0x2700

fx_movem_w_load_absw:
        movem.w 0x8000.w,%d0-%d1
fx_movem_w_load_absw_end:
        stop    #0x2700

fx_move_b_pop_push_a7:
        move.b  (%a7)+,-(%a7)
fx_move_b_pop_push_a7_end:
        stop    #0x2700

fx_addq_l_push:
        addq.l  #1,-(%a7)
fx_addq_l_push_end:
        stop    #0x2700

fx_clr_l_predec:
        clr.l   -(%a0)
fx_clr_l_predec_end:
        stop    #0x2700

fx_pea_push:
        pea     (2,%a2)
fx_pea_push_end:
        stop    #0x2700

fx_jmp_ai:
        jmp     (%a1)
fx_jmp_ai_next:
        stop    #0x2700

fx_jmp_d16:
        jmp     (4,%a1)
fx_jmp_d16_next:
        stop    #0x2700

fx_jmp_idx:
        jmp     (2,%a1,%d1.w)
fx_jmp_idx_next:
        stop    #0x2700

fx_jmp_absw:
        jmp     0x1000.w
fx_jmp_absw_next:
        stop    #0x2700

fx_jmp_absl:
        jmp     0x00012000
fx_jmp_absl_next:
        stop    #0x2700

fx_jmp_pc16:
        jmp     (at_jump_target,%pc)
fx_jmp_pc16_next:
        stop    #0x2700

fx_jmp_pc8:
        jmp     (at_jump_target,%pc,%d1.w)
fx_jmp_pc8_next:
        stop    #0x2700

fx_jsr_ai:
        jsr     (%a1)
fx_jsr_ai_next:
        stop    #0x2700

fx_jsr_d16:
        jsr     (4,%a1)
fx_jsr_d16_next:
        stop    #0x2700

fx_jsr_idx:
        jsr     (2,%a1,%d1.w)
fx_jsr_idx_next:
        stop    #0x2700

fx_jsr_absw:
        jsr     0x1000.w
fx_jsr_absw_next:
        stop    #0x2700

fx_jsr_absl:
        jsr     0x00012000
fx_jsr_absl_next:
        stop    #0x2700

fx_jsr_pc16:
        jsr     (at_jump_target,%pc)
fx_jsr_pc16_next:
        stop    #0x2700

fx_jsr_pc8:
        jsr     (at_jump_target,%pc,%d1.w)
fx_jsr_pc8_next:
        stop    #0x2700

fx_bsr:
        bsr.w   at_jump_target
fx_bsr_next:
        stop    #0x2700

at_jump_target:
        stop    #0x2700

fx_move_to_sr_d:
        move.w  %d0,%sr
fx_move_to_sr_d_end:
        stop    #0x2700

fx_move_to_sr_ai:
        move.w  (%a0),%sr
fx_move_to_sr_ai_end:
        stop    #0x2700

fx_move_to_sr_d16:
        move.w  (2,%a0),%sr
fx_move_to_sr_d16_end:
        stop    #0x2700

fx_eori_sr:
        eori.w  #0x0700,%sr
fx_eori_sr_end:
        stop    #0x2700

fx_andi_sr:
        andi.w  #0xF8FF,%sr
fx_andi_sr_end:
        stop    #0x2700

fx_move_from_sr_d:
        move.w  %sr,%d3
fx_move_from_sr_d_end:
        stop    #0x2700

fx_move_from_sr_mem:
        move.w  %sr,(%a0)
fx_move_from_sr_mem_end:
        stop    #0x2700

fx_move_to_ccr_d:
        move.w  %d0,%ccr
        nop
fx_move_to_ccr_d_end:
        stop    #0x2700

fx_ori_ccr:
        ori.b   #0x11,%ccr
        nop
fx_ori_ccr_end:
        stop    #0x2700

fx_eori_ccr:
        eori.b  #0x1F,%ccr
        nop
fx_eori_ccr_end:
        stop    #0x2700

fx_nop:
        nop
fx_nop_end:
        stop    #0x2700

fx_illegal:
        illegal
        stop    #0x2700

fx_line_a:
        .word   0xA123
        stop    #0x2700

fx_line_f:
        .word   0xF000
        stop    #0x2700

fx_divu_zero:
        divu.w  %d1,%d0
fx_divu_zero_next:
        stop    #0x2700

fx_before_move16:
        nop
at_move16:
        .word   0xF620, 0x0000

fx_before_reset:
        nop
at_reset:
        reset

| ---- the banked window and the system ROM ------------------------------
        .section .bank,"ax"
bank_sub:
        moveq   #-1,%d2
        rts

        .section .sys,"ax"
        vectors sys_start, sys_handler, sys_handler, sys_handler
        .org    0x400
sys_start:
        jsr     cov_loop2
        jsr     cov_start
sys_return:
        bra.s   sys_start
sys_sub:
        moveq   #-2,%d2
        rts
sys_handler:
        rte
