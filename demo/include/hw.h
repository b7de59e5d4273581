/* The machine's addresses as halvorn's own ROM set uses them, for the C
 * sources and (through the C preprocessor) the assembly sources. Values
 * only: no C declarations, so that the assembler can include it too.
 * docs/demo-rom-set.md lists the work-RAM and backup-RAM cells below. */
#ifndef HV_DEMO_HW_H
#define HV_DEMO_HW_H

/* I/O ports and latches */
#define REG_P1          0x300000  /* player 1, active low (read) */
#define REG_DIPSW       0x300001  /* DIP switches (read) */
#define REG_WATCHDOG    0x300001  /* any write kicks the watchdog */
#define REG_TEST        0x300081  /* 0x3F while the test button is held, else 0xBF */
#define REG_SOUND       0x320000  /* command (write) / reply (read) */
#define REG_STATUS_A    0x320001  /* coins, service, clock pulse and data */
#define REG_P2          0x340000
#define REG_STATUS_B    0x380000  /* start, select, system type */
#define REG_RTC_CTRL    0x380051  /* clock DATA bit 0, CLK bit 1, STB bit 2 */
#define REG_VEC_SYSTEM  0x3A0003  /* system ROM vectors at address 0 */
#define REG_VEC_CART    0x3A0013  /* cartridge vectors at address 0 */
#define REG_FIX_SYSTEM  0x3A000B  /* system fix layer and Z80 ROM */
#define REG_FIX_CART    0x3A001B  /* cartridge fix layer and Z80 ROM */
#define REG_BRAM_LOCK   0x3A000D
#define REG_BRAM_UNLOCK 0x3A001D
#define REG_PAL_BANK1   0x3A000F
#define REG_PAL_BANK0   0x3A001F

/* Video chip */
#define LSPC_ADDR       0x3C0000
#define LSPC_DATA       0x3C0002
#define LSPC_MODULO     0x3C0004
#define LSPC_MODE       0x3C0006
#define LSPC_TIMER_HI   0x3C0008
#define LSPC_TIMER_LO   0x3C000A
#define LSPC_IRQ_ACK    0x3C000C
#define PALETTE_RAM     0x400000
#define BACKDROP        0x401FFE  /* palette entry 4095 */

#define VRAM_FIX        0x7000
#define VRAM_SHRINK     0x8000
#define VRAM_YPOS       0x8200
#define VRAM_XPOS       0x8400

/* P2 banks */
#define BANK_WINDOW     0x200000
#define BANK_REGISTER   0x2FFFF0

/* Backup RAM: boot counter kept by the system ROM */
#define BRAM_MAGIC      0xD00000  /* "HVBR" once initialised */
#define BRAM_BOOTS      0xD00004  /* 32-bit boot count, low byte at 0xD00007 */

/* Work RAM: the cartridge's status block */
#define WRAM_SELFTEST   0x100000  /* byte: 0 not run yet, 1 pass, 2 fail */
#define WRAM_SELFTEST_GOT 0x100004 /* 32-bit digest computed here */
#define WRAM_SELFTEST_WANT 0x100008 /* 32-bit digest computed by the host */
#define WRAM_FRAMES     0x10000C  /* 32-bit VBlank count */
#define WRAM_VBLANK     0x100010  /* byte: set by VBlank, cleared by main */
#define WRAM_KICK       0x100011  /* byte: nonzero while VBlank kicks the watchdog */
#define WRAM_BANKS      0x100012  /* byte: bit n set when P2 bank n answered right */
#define WRAM_REPLY      0x100013  /* byte: last sound reply seen */
#define WRAM_BACKDROP_TOP 0x100014    /* word: backdrop above the raster split */
#define WRAM_BACKDROP_BOTTOM 0x100016 /* word: backdrop below it */
#define WRAM_DATA       0x100100  /* C data and bss from here */
#define WRAM_STACK_TOP  0x10F300

/* System ROM's own cells */
#define SYS_FRAMES      0x10FD00

/* Cartridge header at 0x000100 */
#define CART_HEADER     0x000100
#define CART_MAGIC0     0x48414C56  /* "HALV" */
#define CART_MAGIC1     0x4F524E00  /* "ORN\0" */

#endif
