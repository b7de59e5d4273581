/* The demo cartridge's P1 ROM: vectors at 0, the header at 0x100, code
 * and read-only data after it; .data is kept in ROM after them and copied
 * to work RAM at WRAM_DATA by crt0.S, .bss follows it there. */
OUTPUT_ARCH(m68k)
ENTRY(cart_start)
SECTIONS
{
  . = 0;
  .vectors : { KEEP(*(.vectors)) }
  . = 0x100;
  .header : { KEEP(*(.header)) }
  . = 0x200;
  .text : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) . = ALIGN(2); }
  __data_load = .;
  .data 0x100100 : AT(__data_load) { __data_start = .; *(.data) *(.data.*) . = ALIGN(2); __data_end = .; }
  .bss : { __bss_start = .; *(.bss) *(.bss.*) *(COMMON) . = ALIGN(2); __bss_end = .; }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }
}
