// The ROM loaders on small fixture files written by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/rom_set.h"

namespace {

// Runs the ROM loaders on files written into a directory of the test's own and checks the returned
// bytes, the size and the text on stderr. RomDir makes the directory and load_file wraps a single
// load, while layout_set and pair_set build the GameSet tables that load_rom_layout and
// load_interleaved_roms work through. The loaders report failure with a null pointer. A buffer
// they do return belongs to the test, which frees it.
struct RomDir {
    std::string path;
    RomDir() {
        static int n = 0;
        // The process id keeps test programs running side by side apart, and the counter keeps the
        // directories of one process apart.
        path = testing::TempDir() + "roms_" + std::to_string(getpid()) + "_" + std::to_string(n++);
        mkdir(path.c_str(), 0755);
    }
    void write(const std::string& name, std::vector<uint8_t> bytes) const {
        std::ofstream(path + "/" + name, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
};

// Byte i is (start + i) modulo 256, so a loaded byte tells which offset it came from, within 256
// bytes.
std::vector<uint8_t> counting(size_t n, uint8_t start = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(start + i);
    return v;
}

struct Load {
    uint8_t* data;
    uint64_t size;
    std::string err;
};

Load load_file(const RomDir& dir, const char* name, uint64_t max_bytes = UINT64_MAX) {
    // 12345 is not the size of any file loaded here, so a failed load can be seen to leave the
    // size untouched.
    Load l = {nullptr, 12345, ""};
    testing::internal::CaptureStderr();
    l.data = load_rom_file(dir.path.c_str(), name, max_bytes, &l.size);
    l.err = testing::internal::GetCapturedStderr();
    return l;
}

TEST(LoadRomFile, WholeFileAndFailures) {
    RomDir dir;
    dir.write("a.bin", counting(300));
    dir.write("empty.bin", {});
    mkdir((dir.path + "/subdir").c_str(), 0755);
    Load a = load_file(dir, "a.bin");
    ASSERT_NE(nullptr, a.data);
    EXPECT_EQ(300u, a.size);
    // The last byte, 299 & 0xFF = 43, shows that the file was read to its end.
    EXPECT_EQ(299 & 0xFF, a.data[299]);
    free(a.data);
    Load empty = load_file(dir, "empty.bin");
    // An empty file is a success: a pointer that is not null, with size 0. Null is kept for
    // failures.
    ASSERT_NE(nullptr, empty.data);
    EXPECT_EQ(0u, empty.size);
    free(empty.data);
    // A directory can exist and still not be loadable; it gets the same message as a missing file.
    for (const char* name : {"missing.bin", "subdir"}) {
        Load l = load_file(dir, name);
        EXPECT_EQ(nullptr, l.data) << name;
        EXPECT_EQ(12345u, l.size) << name;
        EXPECT_EQ("error: cannot open " + dir.path + "/" + name + "\n", l.err) << name;
    }
}

// A file of kHuge bytes that takes no room on disk: a loader that read it
// whole would need a terabyte of memory.
constexpr uint64_t kHuge = (1ull << 40) + 4096;

// The bytes behind head read as zeros. A failing ASSERT here leaves only this helper, and the
// calling test goes on.
void make_sparse(const RomDir& dir, const char* name, std::vector<uint8_t> head) {
    dir.write(name, head);
    ASSERT_EQ(0, truncate((dir.path + "/" + name).c_str(), (off_t)kHuge));
}

TEST(LoadRomFile, ReadsAtMostTheBytesAskedFor) {
    RomDir dir;
    dir.write("a.bin", counting(300));
    make_sparse(dir, "huge.bin", counting(8, 0x40));
    // max_bytes is an upper limit and not a demand: asking for 301 of 300 bytes succeeds with size
    // 300. A limit of 0 still gives a buffer, as an empty file does.
    struct {
        const char* name;
        uint64_t max_bytes;
        uint64_t size;
    } cases[] = {
        {"a.bin", 100, 100},
        {"a.bin", 300, 300},
        {"a.bin", 301, 300},
        {"a.bin", 0, 0},
        {"huge.bin", 4096, 4096},
    };
    for (auto& c : cases) {
        Load l = load_file(dir, c.name, c.max_bytes);
        ASSERT_NE(nullptr, l.data) << c.name << " " << c.max_bytes;
        EXPECT_EQ(c.size, l.size) << c.name << " " << c.max_bytes;
        EXPECT_EQ("", l.err);
        // Byte 7 exists only in the longer loads. a.bin counts from 0 and huge.bin from 0x40,
        // hence 7 and 0x47.
        if (c.size > 7) {
            EXPECT_EQ(c.name[0] == 'a' ? 7 : 0x47, l.data[7]) << c.name;
        }
        free(l.data);
    }
}

TEST(LoadRomFile, OnlyARegularFileLoads) {
    RomDir dir;
    ASSERT_EQ(0, mkfifo((dir.path + "/fifo").c_str(), 0644));  // no writer: opening it for reading would block
    // Links are followed, so the kind of file at their end decides. /dev/zero has no end, and
    // reading it whole would never finish.
    ASSERT_EQ(0, symlink("/dev/zero", (dir.path + "/zero").c_str()));
    ASSERT_EQ(0, symlink("/dev/null", (dir.path + "/null").c_str()));
    for (const char* name : {"fifo", "zero", "null"}) {
        Load l = load_file(dir, name);
        EXPECT_EQ(nullptr, l.data) << name;
        EXPECT_EQ("error: cannot open " + dir.path + "/" + name + "\n", l.err) << name;
    }
}

TEST(LoadRomFile, PathThatDoesNotFitIsRefusedNotCut) {
    RomDir dir;
    // The name alone has kRomPathMax characters, so it cannot fit once the directory is put before
    // it.
    std::string name(kRomPathMax, 'n');
    dir.write("n", counting(4));  // a cut path must not find some other file
    Load l = load_file(dir, name.c_str());
    EXPECT_EQ(nullptr, l.data);
    // Position 0 means the message starts with this text; how the path is shown after it is left
    // open.
    EXPECT_EQ(0u, l.err.find("error: cannot open "));
}

TEST(LoadRomFile, UnreadableFileIsAnOpenFailure) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    RomDir dir;
    dir.write("secret.bin", counting(4));
    chmod((dir.path + "/secret.bin").c_str(), 0);
    EXPECT_EQ(nullptr, load_file(dir, "secret.bin").data);
}

TEST(Byteswap16, SwapsPairsAndLeavesAnOddByte) {
    std::vector<uint8_t> v = {1, 2, 3, 4, 5};
    byteswap16(v.data(), v.size());
    EXPECT_EQ((std::vector<uint8_t>{2, 1, 4, 3, 5}), v);
    // Lengths 0 and 1 contain no pair, so the first byte stays 2.
    byteswap16(v.data(), 0);
    byteswap16(v.data(), 1);
    EXPECT_EQ(2, v[0]);
}

// Rows beyond the given ones stay zero, and the loader must not take them for files. The caller
// may pass no more rows than p_layout holds.
GameSet layout_set(uint32_t p_size, std::vector<RomLayoutEntry> rows) {
    GameSet set = {};
    set.p_image_size = p_size;
    for (size_t i = 0; i < rows.size(); i++) set.p_layout[i] = rows[i];
    return set;
}

// The digest tells images apart by any one byte, its place and the length.
TEST(ImageDigest, ChangesWithEveryByteAndTheLength) {
    // 4099 is 8 * 512 + 3, so the image does not end on a multiple of eight. The positions tried
    // below include 7 and 8, on either side of such a boundary, and the very last byte.
    std::vector<uint8_t> image(4099);
    for (size_t i = 0; i < image.size(); i++) image[i] = (uint8_t)(i * 7);
    const uint64_t digest = image_digest(image.data(), image.size());
    EXPECT_EQ(digest, image_digest(image.data(), image.size()));
    for (size_t at : {(size_t)0, (size_t)7, (size_t)8, (size_t)2048, image.size() - 1}) {
        image[at] ^= 1;
        EXPECT_NE(digest, image_digest(image.data(), image.size())) << at;
        // Flips the same bit back, so each position is tested against the original image alone.
        image[at] ^= 1;
    }
    // The first two bytes are 0 and 7. Swapping them keeps the set of values and changes only
    // their places, which a plain sum would miss.
    std::swap(image[0], image[1]);
    EXPECT_NE(digest, image_digest(image.data(), image.size()));
    std::swap(image[0], image[1]);
    EXPECT_NE(digest, image_digest(image.data(), image.size() - 1));
    std::vector<uint8_t> zeros(16);
    // Both inputs are all zeros, so only their length can tell them apart.
    EXPECT_NE(image_digest(zeros.data(), 8), image_digest(zeros.data(), 16));
}

TEST(LoadRomLayout, CopiesSwapsAndChecksEachRow) {
    RomDir dir;
    dir.write("p1", counting(16));
    dir.write("p2", counting(8, 0x80));
    // A row gives the file, the offset in it, the offset in the image, the length and whether to
    // swap. The second row takes 0x82 to 0x86 to offset 20, where they become 83 82 85 84 with 86
    // left alone. The third puts 0 and 1, unswapped, over bytes 8 and 9 of the first.
    GameSet set = layout_set(32, {{"p1", 0, 0, 16, 1}, {"p2", 2, 20, 5, 1}, {"p1", 0, 8, 2, 0}});
    testing::internal::CaptureStderr();
    uint8_t* image = load_rom_layout(dir.path.c_str(), &set);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    ASSERT_NE(nullptr, image);
    std::vector<uint8_t> got(image, image + 32);
    std::vector<uint8_t> expected = {1, 0, 3, 2, 5, 4, 7, 6, 0, 1, 11, 10, 13, 12, 15, 14,
                                     0, 0, 0, 0, 0x83, 0x82, 0x85, 0x84, 0x86, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, got);  // later rows overwrite, an odd last byte stays, the rest is 0
    free(image);
}

TEST(LoadRomLayout, RowOutsideItsFileOrTheImage) {
    RomDir dir;
    dir.write("p1", counting(16));
    // p1 has 16 bytes, so 4 + 12 just fits and 5 + 12 = 17 does not, and the image limit works
    // alike. In the last row 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits and would look in range, so the
    // check must not wrap there.
    struct {
        const char* name;
        RomLayoutEntry row;
        uint32_t p_size;
        bool ok;
    } cases[] = {
        {"source range ends at the file's end", {"p1", 4, 0, 12, 0}, 16, true},
        {"one byte past the file", {"p1", 5, 0, 12, 0}, 16, false},
        {"destination ends at the image's end", {"p1", 0, 4, 12, 0}, 16, true},
        {"one byte past the image", {"p1", 0, 5, 12, 0}, 16, false},
        {"offset plus length does not wrap", {"p1", 0xFFFFFFF0u, 0, 0x20, 0}, 16, false},
    };
    for (auto& c : cases) {
        GameSet set = layout_set(c.p_size, {c.row});
        testing::internal::CaptureStderr();
        uint8_t* image = load_rom_layout(dir.path.c_str(), &set);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.ok, image != nullptr) << c.name;
        EXPECT_EQ(c.ok ? "" : "error: p1 is smaller than the layout expects\n", err) << c.name;
        // free accepts null, so rows that failed need no case of their own.
        free(image);
    }
    GameSet missing = layout_set(16, {{"nope", 0, 0, 1, 0}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, load_rom_layout(dir.path.c_str(), &missing));
    EXPECT_EQ("error: cannot open " + dir.path + "/nope\n", testing::internal::GetCapturedStderr());
}

// A bad row does not stop the loader: the rows after it are still tried, so one run reports each
// problem in table order. The good second row does not save the result, which is null. The third
// row fails because 8 + 16 = 24 is past the file's 16 bytes.
TEST(LoadRomLayout, EveryRowIsTried) {
    RomDir dir;
    dir.write("p1", counting(16));
    GameSet set =
        layout_set(32, {{"nope", 0, 0, 1, 0}, {"p1", 0, 0, 16, 0}, {"p1", 8, 16, 16, 0}, {"gone", 0, 0, 1, 0}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, load_rom_layout(dir.path.c_str(), &set));
    EXPECT_EQ("error: cannot open " + dir.path + "/nope\nerror: p1 is smaller than the layout expects\n" +
                  "error: cannot open " + dir.path + "/gone\n",
              testing::internal::GetCapturedStderr());
}

TEST(LoadRomLayout, ReadsOnlyTheRowsRanges) {
    RomDir dir;
    std::vector<uint8_t> head = counting(64);
    make_sparse(dir, "p2", head);
    // The row wants 16 bytes at offset 32 of a file over a terabyte long. Swapped, the image
    // starts with file bytes 33 and 32 and ends with 47 and 46.
    GameSet set = layout_set(16, {{"p2", 32, 0, 16, 1}});
    uint8_t* image = load_rom_layout(dir.path.c_str(), &set);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(33, image[0]);
    EXPECT_EQ(32, image[1]);
    EXPECT_EQ(46, image[15]);
    free(image);
}

// Does for c_pairs what layout_set does for p_layout: pairs not given stay zero, and there must be
// room for those that are.
GameSet pair_set(uint32_t c_size, std::vector<RomPair> pairs) {
    GameSet set = {};
    set.c_image_size = c_size;
    for (size_t i = 0; i < pairs.size(); i++) set.c_pairs[i] = pairs[i];
    return set;
}

TEST(LoadInterleavedRoms, InterleavesPairsAndZeroFillsTheRest) {
    RomDir dir;
    dir.write("c1", {1, 2, 3});
    dir.write("c2", {0x11, 0x12, 0x13});
    dir.write("c3", {4});
    dir.write("c4", {0x14});
    // The first file of a pair supplies the even places and the second the odd ones. The first
    // pair takes 2 * 3 = 6 bytes, the next starts at 6 and ends at 8, and the last two of the 10
    // bytes stay zero.
    GameSet set = pair_set(10, {{"c1", "c2"}, {"c3", "c4"}});
    uint8_t* image = load_interleaved_roms(dir.path.c_str(), &set);
    ASSERT_NE(nullptr, image);
    std::vector<uint8_t> got(image, image + 10);
    EXPECT_EQ((std::vector<uint8_t>{1, 0x11, 2, 0x12, 3, 0x13, 4, 0x14, 0, 0}), got);
    free(image);
}

TEST(LoadInterleavedRoms, PairsThatCannotBeCombined) {
    RomDir dir;
    dir.write("c1", {1, 2, 3});
    dir.write("c2", {1, 2, 3, 4});
    dir.write("c3", {1, 2, 3});
    dir.write("e1", {});
    dir.write("e2", {});
    // A pair needs twice the size of one file, so two 3-byte files need 6 bytes and an image of 5
    // is too small. With 8, the first pair fits and leaves only 2 bytes for the second. An empty
    // file beside a filled one is reported as empty, not as a difference in size, and a pair with
    // both files missing gives one message for each.
    struct {
        const char* name;
        GameSet set;
        std::string err;
    } cases[] = {
        {"sizes differ", pair_set(100, {{"c1", "c2"}}), "error: c1 and c2 differ in size (3 and 4 bytes)\n"},
        {"first empty", pair_set(100, {{"e1", "c1"}}), "error: e1 is empty\n"},
        {"second empty", pair_set(100, {{"c1", "e2"}}), "error: e2 is empty\n"},
        {"too big for the image", pair_set(5, {{"c1", "c3"}}),
         "error: c1 and c3 do not fit into the sprite ROM image of 5 bytes\n"},
        {"too big for the room left", pair_set(8, {{"c1", "c3"}, {"c3", "c1"}}),
         "error: c3 and c1 do not fit into the sprite ROM image of 8 bytes\n"},
        {"second missing", pair_set(100, {{"c1", "cx"}}), "error: cannot open " + dir.path + "/cx\n"},
        {"both missing", pair_set(100, {{"cy", "cx"}}),
         "error: cannot open " + dir.path + "/cy\nerror: cannot open " + dir.path + "/cx\n"},
        {"every pair is tried", pair_set(100, {{"cy", "c1"}, {"c1", "c2"}, {"e1", "e2"}, {"c3", "cx"}}),
         "error: cannot open " + dir.path + "/cy\nerror: c1 and c2 differ in size (3 and 4 bytes)\n" +
             "error: cannot open " + dir.path + "/cx\n"},
    };
    for (auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(nullptr, load_interleaved_roms(dir.path.c_str(), &c.set)) << c.name;
        EXPECT_EQ(c.err, testing::internal::GetCapturedStderr()) << c.name;
    }
    // The first pair fills the 6 bytes exactly, so the empty pair starts at the very end of the
    // image and must still be accepted.
    GameSet exact = pair_set(6, {{"c1", "c3"}, {"e1", "e2"}});  // two empty files combine to nothing
    testing::internal::CaptureStderr();
    uint8_t* image = load_interleaved_roms(dir.path.c_str(), &exact);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_NE(nullptr, image);
    free(image);
}

}  // namespace
