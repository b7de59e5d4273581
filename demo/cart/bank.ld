/* One P2 bank: code and data at the banked window 0x200000. */
OUTPUT_ARCH(m68k)
SECTIONS
{
  . = 0x200000;
  .text : { *(.text) *(.rodata) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }
}
