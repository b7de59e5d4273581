/* One P2 bank: code and its table at the banked window 0x200000, where
 * the bank is seen once selected. Every bank is linked alone from bank.S;
 * nothing in one bank refers to another or to the P1 ROM. */
OUTPUT_ARCH(m68k)
SECTIONS
{
  . = 0x200000;
  .text : { *(.text) *(.rodata) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }
}
