// The memory map: which host memory or handler each guest access reaches,
// bank switching, the vector page and the backup RAM lock.
#include <gtest/gtest.h>

#include "core/memory_map.h"
#include "core/verify.h"
#include "machine_fixture.h"

namespace {

// Sends guest accesses through the bus and checks where each one ends up: a handler call, a host
// memory page or a bank of the P image. The tests first build a MachineFixture, which resets the
// fakes, clears both RAMs and maps the machine. Results are then read from the calls the fakes
// logged, from read_pages and write_pages, from bank_offset, or by reading guest memory back. All
// of these are global, so the table-driven tests build a new fixture for each row.
enum Op { kRead8, kRead16, kWrite8, kWrite16 };

// One access and its whole expected effect. expected_calls must equal the fakes' log in full and
// in order, so an empty list states that the access reaches no handler.
struct BusCase {
    const char* name;
    Op op;
    uint32_t address;
    uint32_t value;             // written value
    uint32_t expected_result;   // for reads
    std::vector<FakeCall> expected_calls;
};

// The expected values rest on the fakes' answers: 0x1234 for a video word, 0xABCD for a palette
// word, 0x5A for an even port and 0xA5 for an odd one. A byte read therefore shows which half was
// picked: 0x3C0005 must read the word at 0x3C0004 and give its low byte, 0x34.
TEST(BusSlowPaths, RouteEachAreaToItsHandler) {
    // Byte writes differ by area. A video byte goes out on both halves of the word, 0x12 as
    // 0x1212. A palette byte is merged by reading the word first: 0x55 at 0x400011 keeps the even
    // byte 0xAB and writes 0xAB55. Ports are a byte wide, so a word becomes two calls, even
    // address first.
    const BusCase cases[] = {
        {"video word read", kRead16, 0x3C0006, 0, 0x1234, {{"lspc_read", 0x3C0006, 0}}},
        {"video mirror read", kRead16, 0x3DFFFE, 0, 0x1234, {{"lspc_read", 0x3DFFFE, 0}}},
        {"video byte read even", kRead8, 0x3C0004, 0, 0x12, {{"lspc_read", 0x3C0004, 0}}},
        {"video byte read odd", kRead8, 0x3C0005, 0, 0x34, {{"lspc_read", 0x3C0004, 0}}},
        {"video byte write doubles", kWrite8, 0x3C0001, 0x12, 0, {{"lspc_write", 0x3C0000, 0x1212}}},
        {"video word write", kWrite16, 0x3C000C, 0x0007, 0, {{"lspc_write", 0x3C000C, 0x0007}}},
        {"palette word read", kRead16, 0x400000, 0, 0xABCD, {{"palette_read", 0x400000, 0}}},
        {"palette top read", kRead16, 0x7FFFFE, 0, 0xABCD, {{"palette_read", 0x7FFFFE, 0}}},
        {"palette byte read odd", kRead8, 0x400003, 0, 0xCD, {{"palette_read", 0x400002, 0}}},
        {"palette word write", kWrite16, 0x401000, 0x7FFF, 0, {{"palette_write", 0x401000, 0x7FFF}}},
        {"palette odd byte keeps even byte", kWrite8, 0x400011, 0x55, 0,
         {{"palette_read", 0x400010, 0}, {"palette_write", 0x400010, 0xAB55}}},
        {"palette even byte keeps odd byte", kWrite8, 0x400010, 0x55, 0,
         {{"palette_read", 0x400010, 0}, {"palette_write", 0x400010, 0x55CD}}},
        {"io word read, even port first", kRead16, 0x380000, 0, 0x5AA5,
         {{"io_read_byte", 0x380000, 0}, {"io_read_byte", 0x380001, 0}}},
        {"io byte read", kRead8, 0x300001, 0, 0xA5, {{"io_read_byte", 0x300001, 0}}},
        {"io word write, even port first", kWrite16, 0x3A0010, 0x1234, 0,
         {{"io_write_byte", 0x3A0010, 0x12}, {"io_write_byte", 0x3A0011, 0x34}}},
        {"io byte write", kWrite8, 0x320000, 0x42, 0, {{"io_write_byte", 0x320000, 0x42}}},
        {"io below the video registers", kRead8, 0x3BFFFF, 0, 0xA5, {{"io_read_byte", 0x3BFFFF, 0}}},
        {"io above the video registers", kRead8, 0x3E0000, 0, 0x5A, {{"io_read_byte", 0x3E0000, 0}}},
        {"open bus word", kRead16, 0x900000, 0, 0xFFFF, {}},
        {"open bus byte", kRead8, 0x900001, 0, 0xFF, {}},
        {"open bus high", kRead16, 0xFFFFFE, 0, 0xFFFF, {}},
        {"open bus write dropped", kWrite16, 0xE00000, 0x1234, 0, {}},
        {"ROM write dropped", kWrite16, 0x000100, 0x1234, 0, {}},
        {"banked write off the register", kWrite16, 0x200000, 0x0003, 0, {}},
    };
    for (const BusCase& c : cases) {
        MachineFixture machine;
        uint32_t result = 0;
        switch (c.op) {
        case kRead8: result = bus_read8(c.address); break;
        case kRead16: result = bus_read16(c.address); break;
        case kWrite8: bus_write8(c.address, (uint8_t)c.value); break;
        case kWrite16: bus_write16(c.address, (uint16_t)c.value); break;
        }
        // Writes leave result at 0 and return nothing, so they are judged by their calls alone.
        if (c.op == kRead8 || c.op == kRead16) {
            EXPECT_EQ(c.expected_result, result) << c.name;
        }
        EXPECT_EQ(c.expected_calls, fakes.calls) << c.name;
        // No row may switch banks, not even the write to 0x200000, which lies inside the banked
        // window but off the register.
        EXPECT_EQ(0u, bank_offset) << c.name;
    }
}

// A page is 64 KB, so the index is the guest address shifted right by 16, and an entry points at
// the host byte for the page's start. ROM pages have a read entry but a null write entry.
TEST(MemoryMap, PagesPointAtTheirMemory) {
    MachineFixture machine;
    EXPECT_EQ(machine.p_image.data() + 0x10000, read_pages[0x01]);
    EXPECT_EQ(machine.p_image.data() + 0xF0000, read_pages[0x0F]);
    EXPECT_EQ(nullptr, write_pages[0x01]);
    // The sixteen pages share one buffer, so each entry is the same pointer.
    for (int page = 0x10; page <= 0x1F; page++) {
        EXPECT_EQ(work_ram, read_pages[page]);
        EXPECT_EQ(work_ram, write_pages[page]);
    }
    // The system ROM is two pages long and repeats up to page 0xCF. That page is 15 pages in, an
    // odd number, so it shows the second half.
    EXPECT_EQ(machine.system_rom.data(), read_pages[0xC0]);
    EXPECT_EQ(machine.system_rom.data() + 65536, read_pages[0xC1]);
    EXPECT_EQ(machine.system_rom.data() + 65536, read_pages[0xCF]);
    EXPECT_EQ(backup_ram, read_pages[0xD0]);
    // Backup RAM starts out locked: it has a read page but no write page.
    EXPECT_EQ(nullptr, write_pages[0xD0]);
    // Ports, video registers and palette must have no page here, or a read would bypass their
    // handlers.
    for (int page = 0x30; page <= 0x7F; page++) EXPECT_EQ(nullptr, read_pages[page]) << page;
    EXPECT_EQ(nullptr, read_pages[0xE0]);
}

// The three addresses share the low 16 bits 0xF000 and so name one place in work_ram. The byte
// read also pins the byte order: the high byte 0xBE sits at the even address.
TEST(MemoryMap, WorkRamIsMirroredSixteenTimes) {
    MachineFixture machine;
    write_guest_word(0x10F000, 0xBEEF);
    EXPECT_EQ(0xBEEF, read_guest_word(0x1FF000));
    EXPECT_EQ(0xBE, read_guest_byte(0x13F000));
}

// The vectors are bytes 0x00 to 0x7F. The fixture's system ROM holds its own offset there and the
// P image holds zeros, which tells the two sources apart.
TEST(MemoryMap, VectorPageShowsSystemVectorsOverTheGameRom) {
    MachineFixture machine;
    machine.p_image[0x200] = 0x77;
    EXPECT_EQ(0x01, read_guest_byte(0x000001));      // system ROM byte 1
    EXPECT_EQ(0x7F, read_guest_byte(0x00007F));      // last vector byte from the system ROM
    EXPECT_EQ(0x00, read_guest_byte(0x000080));      // the game's own byte beyond the vectors
    select_vector_source(0);
    // With the game's vectors selected, page 0 is the P image itself and not a merged page, so the
    // 0x77 stored above shows without a new setup.
    EXPECT_EQ(machine.p_image.data(), read_pages[0]);
    EXPECT_EQ(0x00, read_guest_byte(0x000001));
    EXPECT_EQ(0x77, read_guest_byte(0x000200));
    reset_memory_map();
    EXPECT_EQ(1, vector_source);
    EXPECT_EQ(0x7F, read_guest_byte(0x00007F));
}

// One write and the place that the window's first page must show afterwards, whether or not the
// write reached the register.
struct BankCase {
    const char* name;
    uint64_t p_size;
    uint32_t address;
    uint32_t value;
    bool byte_write;
    uint32_t expected_offset;  // of guest 0x200000 within the P image
};

// Without a table the low three bits of the value pick a 1 MB bank behind the fixed first
// megabyte, wrapped to the size of the banked part. The 5 MB image has four banks, so 5 gives bank
// 1, and 0xFFF8 gives bank 0.
TEST(BankSwitching, DefaultRegisterSelectsOneMegabyteBanks) {
    const BankCase cases[] = {
        {"bank 3", 0x500000, 0x2FFFF0, 3, false, 0x100000 + 0x300000},
        {"bank 5 wraps to the second bank", 0x500000, 0x2FFFFE, 5, false, 0x100000 + 0x100000},
        {"bank 1 by a byte write", 0x500000, 0x2FFFFF, 1, true, 0x100000 + 0x100000},
        {"only the low three bits count", 0x500000, 0x2FFFF0, 0xFFF8, false, 0x100000},
        {"below the register range", 0x500000, 0x2FFFEE, 3, false, 0x100000},
        {"1 MB image ignores the register", 0x100000, 0x2FFFF0, 3, false, 0},
    };
    for (const BankCase& c : cases) {
        MachineFixture machine(c.p_size);
        if (c.byte_write)
            bus_write8(c.address, (uint8_t)c.value);
        else
            bus_write16(c.address, (uint16_t)c.value);
        EXPECT_EQ(machine.p_image.data() + c.expected_offset, read_pages[0x20]) << c.name;
    }
}

TEST(BankSwitching, WindowWrapsInsideTheBankedPart) {
    MachineFixture machine;
    bus_write16(0x2FFFF0, 3);  // the last bank: pages 0x20-0x2F are its 16 blocks
    // Page 0x2F is block 15 of bank 3: 0x300000 + 0xF0000 = 0x3F0000, the last block of the image.
    EXPECT_EQ(machine.p_image.data() + 0x100000 + 0x3F0000, read_pages[0x2F]);
    bus_write16(0x2FFFF0, 4);  // 4 MB banked part: bank 4 wraps to bank 0
    EXPECT_EQ(machine.p_image.data() + 0x100000, read_pages[0x20]);
    reset_memory_map();
    // bank_offset counts from the start of the banked part, so 0 stands for P image offset
    // 0x100000 here.
    EXPECT_EQ(0u, bank_offset);
}

// A 512 KB image has eight blocks, so block numbers repeat after eight pages: 0x27 shows block 7
// and 0x28 block 0 again. The fixed area repeats in the same way, as page 0x08 shows.
TEST(BankSwitching, SmallImageIsMirroredInTheWindow) {
    MachineFixture machine(0x80000);
    EXPECT_EQ(machine.p_image.data(), read_pages[0x20]);
    EXPECT_EQ(machine.p_image.data() + 0x70000, read_pages[0x27]);
    EXPECT_EQ(machine.p_image.data(), read_pages[0x28]);
    EXPECT_EQ(machine.p_image.data(), read_pages[0x08]);
}

// The bytes routines are translated from: the fixed megabyte, the window's
// first bank (the banked part when it is shorter, the fixed part mirrored
// when there is none) and the system ROM, whatever bank is selected.
TEST(TranslatedImages, EachRegionsBytesInTheImage) {
    struct {
        uint64_t p_size;
        uint64_t program_size, window_offset, window_size;
    } cases[] = {
        {0x500000, 0x100000, 0x100000, 0x100000},
        {0x180000, 0x100000, 0x100000, 0x80000},
        {0x80000, 0x80000, 0, 0x80000},
    };
    for (auto& c : cases) {
        MachineFixture machine(c.p_size);
        // With bank 1 selected, an image taken from the current bank would start at 0x200000 for
        // the 5 MB image and fail the checks below.
        bus_write16(0x2FFFF0, 1);
        TranslatedImage program = translated_image(kProgramRomRegion);
        TranslatedImage window = translated_image(kBankedWindowRegion);
        TranslatedImage system = translated_image(kSystemRomRegion);
        EXPECT_EQ(machine.p_image.data(), program.bytes) << c.p_size;
        EXPECT_EQ(c.program_size, program.size) << c.p_size;
        EXPECT_EQ(0u, program.p_offset);
        EXPECT_EQ(machine.p_image.data() + c.window_offset, window.bytes) << c.p_size;
        EXPECT_EQ(c.window_offset, window.p_offset) << c.p_size;
        EXPECT_EQ(c.window_size, window.size) << c.p_size;
        EXPECT_EQ(machine.system_rom.data(), system.bytes);
        EXPECT_EQ(kSystemRomSize, system.size);
        // bank_offset is global and outlives the row, so the first bank is put back.
        reset_memory_map();
    }
}

// The register value's chosen bits are gathered into an index into offsets. 0x0100 has only bit 8
// set, which is index bit 1, so the index is 2 and the offset 0x200000. 0x0101 gives index 3, past
// the three entries, and must yield offset 0.
TEST(BankSwitching, TableSelectsByChosenBits) {
    static const uint32_t offsets[] = {0x000000, 0x100000, 0x200000};
    // Bits 8 and 0 give index bits 1 and 0; the other four select bits read
    // bit 15, which the test leaves clear.
    static const BankSwitchTable table = {offsets, 3, {15, 15, 15, 15, 8, 0}};
    struct {
        uint32_t value;
        uint32_t expected;
    } cases[] = {{0x0000, 0x000000}, {0x0001, 0x100000}, {0x0100, 0x200000}, {0x0101, 0}};
    for (auto& c : cases) {
        MachineFixture machine(0x500000, &table, 0x2FFFE0);
        bus_write16(0x2FFFE0, (uint16_t)c.value);
        EXPECT_EQ(c.expected, bank_offset) << c.value;
        bus_write16(0x2FFFF0, 1);  // not the register of this set
        EXPECT_EQ(c.expected, bank_offset) << c.value;
    }
}

// A write to locked backup RAM is dropped without a trace. Once released, the byte is read back
// through 0xDF0010, a mirror of 0xD00010.
TEST(BackupRam, WritesNeedTheLockReleased) {
    MachineFixture machine;
    write_guest_byte(0xD00010, 0x42);
    EXPECT_EQ(0, backup_ram[0x10]);
    set_backup_ram_lock(0);
    write_guest_byte(0xD00010, 0x42);
    EXPECT_EQ(0x42, read_guest_byte(0xDF0010));
    reset_memory_map();  // locks again, keeps the contents
    write_guest_byte(0xD00010, 0x99);
    EXPECT_EQ(0x42, read_guest_byte(0xD00010));
}

TEST(VerifyRecording, PageChangesGoToTheShadowTables) {
    MachineFixture machine;
    // The shadow tables start equal to the live ones, so what differs afterwards comes from the
    // two recorded changes. Bank 2 lies at 0x100000 + 0x200000 = 0x300000.
    memcpy(shadow_read_pages, read_pages, sizeof read_pages);
    memcpy(shadow_write_pages, write_pages, sizeof write_pages);
    uint8_t* live_bank = read_pages[0x20];
    verify_recording = 1;
    bus_write16(0x2FFFF0, 2);
    set_backup_ram_lock(0);
    // The flag is global; later tests need their page changes to reach the live tables again.
    verify_recording = 0;
    EXPECT_EQ(live_bank, read_pages[0x20]);
    EXPECT_EQ(nullptr, write_pages[0xD0]);
    EXPECT_EQ(machine.p_image.data() + 0x300000, shadow_read_pages[0x20]);
    EXPECT_EQ(backup_ram, shadow_write_pages[0xD0]);
}

TEST(Bus32, LongIsTwoWordsHighFirst) {
    MachineFixture machine;
    // The long crosses a page boundary: its high word ends page 0x10, and its low word goes to
    // 0x110000, which is the start of the same work RAM seen through the next mirror.
    bus_write32(0x10FFFE, 0x11223344);  // the low word lands at the page's next word
    EXPECT_EQ(0x1122, read_guest_word(0x10FFFE));
    EXPECT_EQ(0x3344, read_guest_word(0x110000));
    EXPECT_EQ(0x11223344u, bus_read32(0x10FFFF));  // bit 0 ignored
    // Empties the log so that the comparison covers the video write alone.
    fakes.calls.clear();
    bus_write32(0x3C0000, 0xAAAABBBB);
    std::vector<FakeCall> expected = {{"lspc_write", 0x3C0000, 0xAAAA}, {"lspc_write", 0x3C0002, 0xBBBB}};
    EXPECT_EQ(expected, fakes.calls);
}

}  // namespace
