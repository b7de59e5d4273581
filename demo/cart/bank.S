| One 1 MB bank of the demo's P2 ROM, assembled once per bank with BANK
| set to its number and linked at the banked window 0x200000. The bank
| starts with the mark "BANK", its number and the address of its routine;
| the routine copies the bank's name to a1 and returns in d0 the bank
| number in bits 24-31 plus the 16-bit sum of its table, whose words are
| i XOR (BANK x 0x0101) for i = 0 to 1023.
        .section .text
        .ascii  "BANK"
        .word   BANK, 0
        .long   bank_main

bank_main:
        lea     bank_name(%pc),%a0
1:      move.b  (%a0)+,(%a1)+
        bne.s   1b
        move.l  %d2,-(%sp)
        lea     bank_table(%pc),%a0
        moveq   #0,%d0
        moveq   #0,%d1
        move.w  #1024-1,%d2
2:      move.w  (%a0)+,%d1
        add.l   %d1,%d0
        dbra    %d2,2b
        andi.l  #0xFFFF,%d0
        addi.l  #BANK<<24,%d0
        move.l  (%sp)+,%d2
        rts

bank_name:
        .ascii  "BANK "
        .byte   '0'+BANK, 0
        .balign 2
bank_table:
        .set    i, 0
        .rept   1024
        .word   i ^ (BANK * 0x0101)
        .set    i, i + 1
        .endr
