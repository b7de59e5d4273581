/* The system ROM: one read-only image at 0xC00000, vectors first. */
OUTPUT_ARCH(m68k)
ENTRY(_start)
SECTIONS
{
  . = 0xC00000;
  .text : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }
}
