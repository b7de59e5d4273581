| One 1 MB bank of the fixture set's P2 ROM at the banked window 0x200000,
| assembled once per bank with BANK set to its number. At 0x200400 every
| bank holds the same code, which first selects the first bank (no change
| when it is already there), then the second, so the moveq after that
| comes from the second bank whichever ran before: d7 = 1. The byte at
| offset 0x400 of the ROM file is the immediate of the first moveq of the
| first bank: the changed set patches it.
        .section .text
        .org    0x400
        moveq   #7+BANK,%d3             | the first bank gives 7, the changed set 8
        move.b  #0,0x2FFFF1             | the bank stays: the routine goes on
        move.b  #1,0x2FFFF1             | the second bank: the next instruction comes from it
        moveq   #BANK,%d7
        rts
