// The guest memory map: page tables over the P image, work RAM, the system
// ROM and backup RAM, and the slow paths behind null pages. While verify
// records a block the live tables are all null and every change made here
// goes to the shadow tables, so the restored tables carry it.
#include "memory_map.h"

#include <cstring>

#include "../video/io_ports.h"
#include "../video/lspc.h"
#include "rom_set.h"
#include "verify.h"

uint8_t* read_pages[256];
uint8_t* write_pages[256];
uint8_t* shadow_read_pages[256];
uint8_t* shadow_write_pages[256];
uint8_t work_ram[65536];
uint8_t backup_ram[65536];
uint32_t bank_offset;
int vector_source = 1;
int backup_ram_locked = 1;

// Page 0 as seen while vector_source is nonzero: the first 0x80 bytes from the system ROM, the
// rest from the P image. It is built once in setup_memory_map, so switching vectors only swaps a
// page pointer.
static uint8_t vector_page[65536];
// A copy of the caller's struct, but the ROM pointers in it are shared: the page tables point
// straight into those buffers, so they must outlive the map.
static MachineConfig machine_config;

static constexpr uint64_t kFixedRomSize = 0x100000;  // the P image's unbanked first megabyte
static constexpr uint64_t kWindowSize = 0x100000;     // the banked window, 0x200000-0x2FFFFF

// Every mapping change must pick its table through these two. A page set in the live tables while
// verify records would let accesses bypass the bus functions and their log.
static uint8_t** read_table() { return verify_recording ? shadow_read_pages : read_pages; }
static uint8_t** write_table() { return verify_recording ? shadow_write_pages : write_pages; }

// Serves as a modulus for mirroring, so the P image must not be empty.
static uint64_t fixed_rom_span() {
    return machine_config.p_image_size < kFixedRomSize ? machine_config.p_image_size : kFixedRomSize;
}

// Only writes depend on the lock; the read pages stay mapped. With a null target a write falls to
// the slow path, where no range matches these pages and it is dropped.
static void map_backup_ram_writes() {
    uint8_t* target = machine_config.backup_ram_present && !backup_ram_locked ? backup_ram : nullptr;
    uint8_t** table = write_table();
    for (int page = 0xD0; page <= 0xDF; page++) table[page] = target;
}

// The config is stored first because the helpers below read it, and reset_memory_map runs last
// because it installs vector_page, which must be filled by then, and fills the banked window.
void setup_memory_map(const MachineConfig* config) {
    machine_config = *config;
    uint8_t** reads = read_table();
    uint8_t** writes = write_table();
    for (int page = 0x20; page <= 0xFF; page++) reads[page] = nullptr;
    // ROM pages stay null for writing, so a stray guest write cannot alter the image.
    for (int page = 0x00; page <= 0x0F; page++) writes[page] = nullptr;
    for (int page = 0x20; page <= 0xFF; page++) writes[page] = nullptr;
    // A smaller image repeats: with 0x80000 bytes, page 9 gives 0x90000 % 0x80000 = 0x10000, the
    // same bytes as page 1. Page 0 set here is replaced by reset_memory_map.
    for (int page = 0x00; page <= 0x0F; page++)
        reads[page] = machine_config.p_image + ((uint64_t)page * 65536) % fixed_rom_span();
    // All sixteen pages share one 64 KB buffer, so work RAM is mirrored through 0x100000-0x1FFFFF.
    for (int page = 0x10; page <= 0x1F; page++) reads[page] = writes[page] = work_ram;
    static_assert(kSystemRomSize == 2 * 65536, "the system ROM fills two pages");
    for (int page = 0xC0; page <= 0xCF; page++) reads[page] = machine_config.system_rom + (page & 1) * 65536;
    if (machine_config.backup_ram_present)
        for (int page = 0xD0; page <= 0xDF; page++) reads[page] = backup_ram;
    // Vectors 0-31 (reset, exceptions, autovectors) come from the system ROM;
    // the rest of page 0 is the game's.
    static_assert(sizeof vector_page == kMinProgramImageSize, "page 0 comes whole from the P image");
    memcpy(vector_page, machine_config.p_image, sizeof vector_page);
    // Must follow the full-page copy, since it overwrites the first bytes of it.
    memcpy(vector_page, machine_config.system_rom, kSystemVectorsEnd);
    reset_memory_map();
}

void reset_memory_map() {
    bank_offset = 0;
    map_banked_rom();
    vector_source = 1;
    backup_ram_locked = 1;
    read_table()[0] = vector_page;
    map_backup_ram_writes();
}

// Rebuilds the sixteen window pages from bank_offset; call it after each change of that value.
// Offsets wrap within the banked part: with a 3 MB image (2 MB banked), bank_offset 0x200000 wraps
// to 0 and shows the first bank again. An image of 1 MB or less has no banks, so the window
// mirrors the fixed ROM.
void map_banked_rom() {
    uint8_t** reads = read_table();
    uint64_t size = machine_config.p_image_size;
    for (int page = 0x20; page <= 0x2F; page++) {
        uint32_t window = (uint32_t)(page - 0x20) * 65536;
        if (size > kFixedRomSize) {
            uint32_t offset = (uint32_t)(bank_offset + window);
            reads[page] = machine_config.p_image + kFixedRomSize + offset % (size - kFixedRomSize);
        } else {
            reads[page] = machine_config.p_image + window % fixed_rom_span();
        }
    }
}

void select_vector_source(int value) {
    vector_source = value;
    read_table()[0] = value ? vector_page : machine_config.p_image;
}

void set_backup_ram_lock(int value) {
    backup_ram_locked = value;
    map_backup_ram_writes();
}

void write_bank_register(uint32_t address, uint32_t value) {
    uint32_t reg = machine_config.bank_register_address;
    // With a register address set, only that address and the one after it respond, which covers a
    // byte write to either half of the word.
    if (reg ? (address != reg && address != reg + 1) : (address < 0x2FFFF0 || address > 0x2FFFFF)) return;
    if (machine_config.p_image_size <= kFixedRomSize) return;
    const BankSwitchTable* table = machine_config.bank_switch;
    if (table && table->bank_offsets) {
        uint32_t index = 0;
        // Gathers six scattered bits of the value into an index, first select bit highest: if only
        // the bits named by select_bits[0] and select_bits[5] are set, the index is 32 + 1 = 33.
        // An index past the table selects offset 0.
        for (int i = 0; i < 6; i++) index = index << 1 | ((value & 0xFFFF) >> table->select_bits[i] & 1);
        bank_offset = index < table->count ? table->bank_offsets[index] : 0;
    } else {
        bank_offset = (value & 7) * 0x100000;
    }
    map_banked_rom();
}

TranslatedImage translated_image(TranslatedRegion region) {
    uint64_t size = machine_config.p_image_size;
    if (region == kSystemRomRegion) return {machine_config.system_rom, kSystemRomSize, 0};
    // An image without a banked part falls through to the fixed ROM, matching what map_banked_rom
    // shows in the window.
    if (region == kBankedWindowRegion && size > kFixedRomSize) {
        uint64_t banked = size - kFixedRomSize;
        return {machine_config.p_image + kFixedRomSize, banked < kWindowSize ? banked : kWindowSize, kFixedRomSize};
    }
    return {machine_config.p_image, fixed_rom_span(), 0};
}

// Covers 0x3C0000-0x3DFFFF, which lies inside the is_io range, so callers must test this one
// first.
static bool is_video_register(uint32_t a) { return (a & 0xFE0000) == 0x3C0000; }
static bool is_palette(uint32_t a) { return a >= 0x400000 && a <= 0x7FFFFF; }
static bool is_io(uint32_t a) { return a >= 0x300000 && a <= 0x3FFFFF; }
static bool is_banked_window(uint32_t a) { return a >= 0x200000 && a <= 0x2FFFFF; }

uint16_t bus_slow_read16(uint32_t address) {
    if (is_video_register(address)) return lspc_read(address);
    if (is_palette(address)) return palette_read(address);
    if (is_io(address)) {
        uint8_t high = io_read_byte(address);  // the even port is read first
        return (uint16_t)(high << 8 | io_read_byte(address | 1));
    }
    // Open bus: unmapped addresses, such as absent backup RAM, read as all ones.
    return 0xFFFF;
}

// Video and palette are read as whole words and the byte is picked out: the high byte at an even
// address, the low byte at an odd one. I/O ports are read singly, so only the addressed port is
// touched.
uint8_t bus_slow_read8(uint32_t address) {
    if (is_video_register(address) || is_palette(address)) {
        uint16_t word = bus_slow_read16(address & ~1u);
        return (uint8_t)(address & 1 ? word : word >> 8);
    }
    if (is_io(address)) return io_read_byte(address);
    return 0xFF;
}

void bus_slow_write16(uint32_t address, uint16_t value) {
    if (is_video_register(address))
        lspc_write(address, value);
    else if (is_palette(address))
        palette_write(address, value);
    else if (is_io(address)) {
        io_write_byte(address, (uint8_t)(value >> 8));
        io_write_byte(address | 1, (uint8_t)value);
    } else if (is_banked_window(address))
        write_bank_register(address, value);
}

void bus_slow_write8(uint32_t address, uint8_t value) {
    if (is_video_register(address)) {
        // For example, 0xAB is written as 0xABAB.
        lspc_write(address & ~1u, (uint16_t)(value * 0x0101));  // the chip sees the byte in both halves
    } else if (is_palette(address)) {
        // Palette entries are written as words, so the other byte is read back and kept: writing
        // 0x12 to an odd address over 0xABCD gives 0xAB12.
        uint32_t even = address & ~1u;
        uint16_t word = palette_read(even);
        palette_write(even, address & 1 ? (uint16_t)((word & 0xFF00) | value) : (uint16_t)(value << 8 | (word & 0x00FF)));
    } else if (is_io(address)) {
        io_write_byte(address, value);
    } else if (is_banked_window(address)) {
        write_bank_register(address, value);
    }
}

// Outside recording, a null live page has no memory behind it, so the slow path answers directly.
// While recording, every access arrives here and the shadow table decides between memory and
// device; the value is logged either way.
uint16_t bus_read16(uint32_t address) {
    if (!verify_recording) return bus_slow_read16(address);
    const uint8_t* page = shadow_read_pages[address >> 16];
    // The address is even, so the second byte stays within the page.
    uint16_t value = page ? (uint16_t)(page[address & 0xFFFF] << 8 | page[(address & 0xFFFF) + 1])
                          : bus_slow_read16(address);
    log_bus_access(0, 2, address, value);
    return value;
}

uint8_t bus_read8(uint32_t address) {
    if (!verify_recording) return bus_slow_read8(address);
    const uint8_t* page = shadow_read_pages[address >> 16];
    uint8_t value = page ? page[address & 0xFFFF] : bus_slow_read8(address);
    log_bus_access(0, 1, address, value);
    return value;
}

void bus_write16(uint32_t address, uint16_t value) {
    if (verify_recording) {
        // Logged before the write takes effect, for memory and devices alike.
        log_bus_access(1, 2, address, value);
        uint8_t* page = shadow_write_pages[address >> 16];
        if (page) {
            page[address & 0xFFFF] = (uint8_t)(value >> 8);
            page[(address & 0xFFFF) + 1] = (uint8_t)value;
            return;
        }
    }
    bus_slow_write16(address, value);
}

void bus_write8(uint32_t address, uint8_t value) {
    if (verify_recording) {
        log_bus_access(1, 1, address, value);
        uint8_t* page = shadow_write_pages[address >> 16];
        if (page) {
            page[address & 0xFFFF] = value;
            return;
        }
    }
    bus_slow_write8(address, value);
}

// Each half is masked and looked up separately, so a long may straddle two pages or wrap from
// 0xFFFFFE to 0, and while recording it can be logged as two word accesses.
uint32_t bus_read32(uint32_t address) {
    uint32_t high = read_guest_word(address);
    return high << 16 | read_guest_word(address + 2);
}

void bus_write32(uint32_t address, uint32_t value) {
    write_guest_word(address, (uint16_t)(value >> 16));
    write_guest_word(address + 2, (uint16_t)value);
}
