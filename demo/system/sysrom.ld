/* The system ROM: one read-only image at 0xC00000 with the vector table
 * first (sysrom.S starts with it). The ROM has no data or bss of its own;
 * its few work-RAM cells are fixed addresses (hw.h). */
OUTPUT_ARCH(m68k)
ENTRY(_start)
SECTIONS
{
  . = 0xC00000;
  .text : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }
}
