// The PNG writer: files decoded by libpng and zlib (used here only as
// oracles) against the pixels written, the byte layout of the chunks and of
// the stored deflate blocks at the block-size boundaries, the checksums,
// writes that fail, and a FIFO as the file.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/replace_file.h"
#include "host/output.h"
#include "support/file_checks.h"

namespace {

// The casts through uint8_t matter where char is signed: a byte such as 0xE0 would otherwise be
// sign-extended and set every higher bit. The caller must make sure that four bytes exist from at
// onwards.
uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8 |
           (uint8_t)s[at + 3];
}

// Each pixel is 0x5ARRGGBB, so a writer that mixes up channels, rows or columns shows up. At x =
// 1, y = 2 the value is 0x5A071A03: red 7, green 26, blue 1 ^ 2 = 3. The top byte 0x5A must not
// appear in the file.
std::vector<uint32_t> pattern(int width, int height) {
    std::vector<uint32_t> pixels((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[(size_t)y * width + x] = (uint32_t)(0x5A000000u | (x * 7 & 0xFF) << 16 | (y * 13 & 0xFF) << 8 |
                                                       ((x ^ y) & 0xFF));
    return pixels;
}

struct Chunk {
    std::string type, data;
    uint32_t crc;
};

std::vector<Chunk> chunks_of(const std::string& file) {
    std::vector<Chunk> chunks;
    // Starts behind the 8-byte signature. Each chunk takes 12 bytes besides its data: length, type
    // and CRC, four each. IHDR at 8 has 13 data bytes, so the next chunk is at 33.
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = be32(file, at);
        Chunk c{file.substr(at + 4, 4), file.substr(at + 8, length), be32(file, at + 8 + length)};
        chunks.push_back(c);
        at += 12 + length;
    }
    return chunks;
}

class PngTest : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    std::string dir;
};

TEST(PngCrc, CheckValueAndChaining) {
    const uint8_t* digits = (const uint8_t*)"123456789";
    EXPECT_EQ(png_crc32(0, digits, 9), 0xCBF43926u);
    // An earlier result is passed back in as the start value, so a CRC taken in two pieces must
    // equal the one taken at once.
    EXPECT_EQ(png_crc32(png_crc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    EXPECT_EQ(png_crc32(0, (const uint8_t*)"IEND", 4), 0xAE426082u);
    EXPECT_EQ(png_crc32(0, nullptr, 0), 0u);
}

TEST_F(PngTest, ScreenshotDecodesToEveryPixelAndHasItsFixedSize) {
    std::vector<uint32_t> pixels = pattern(320, 224);
    std::string path = dir + "/shot.png";
    ASSERT_EQ(png_write_rgb(path.c_str(), pixels.data(), 320, 224), 0);
    std::string file = read_file(path);
    // 8 for the signature, 25 for IHDR, 12 + 215,290 for IDAT and 12 for IEND. Stored blocks do
    // not compress, so the size depends on the dimensions alone.
    EXPECT_EQ(file.size(), 215347u);
    EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The explicit length is needed because the literal begins with zero bytes, where the
    // one-argument string constructor would stop.
    EXPECT_EQ(file.substr(file.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));

    std::vector<Chunk> chunks = chunks_of(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    // Width 0x140 and height 0xE0, then 8 bits per sample, colour type 2 (RGB without alpha) and
    // zero for compression, filter and interlace methods.
    EXPECT_EQ(chunks[0].data, std::string("\0\0\x01\x40\0\0\0\xE0\x08\x02\0\0\0", 13));
    EXPECT_EQ(chunks[1].type, "IDAT");
    // 224 rows of 1 + 3 x 320 bytes make 215,264 raw bytes. They need four stored blocks of 5
    // header bytes each, plus 2 bytes of zlib header and 4 of Adler-32.
    EXPECT_EQ(chunks[1].data.size(), 215290u);
    for (const Chunk& c : chunks) {
        // A chunk's CRC covers its type and data but not its length field.
        std::string typed = c.type + c.data;
        EXPECT_EQ(c.crc, png_crc32(0, (const uint8_t*)typed.data(), typed.size())) << c.type;
    }

    png_image image;
    // libpng's simplified reader requires a zeroed structure with the version filled in before the
    // first call.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 224u);
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    // Counting keeps a bad picture to one failure instead of up to 71,680.
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i++) {
        uint32_t p = pixels[i];
        if (rgb[3 * i] != (uint8_t)(p >> 16) || rgb[3 * i + 1] != (uint8_t)(p >> 8) || rgb[3 * i + 2] != (uint8_t)p)
            wrong++;
    }
    EXPECT_EQ(wrong, 0);
}

// Raw image sizes (height x (1 + 3 x width)) on both sides of the 65,535-byte
// stored-block limit.
struct SplitCase {
    const char* name;
    int width, height;
    std::vector<uint32_t> blocks;  // expected LEN of each stored block
};

TEST_F(PngTest, StoredBlocksSplitAtTheirLimit) {
    // A row is 1 + 3 x width bytes: 1456 gives 4,369, and 15 rows fill one block exactly, with no
    // empty block allowed after it. 21845 gives 65,536, which leaves one byte for a second block.
    const SplitCase cases[] = {
        {"65534 raw bytes", 10922, 2, {65534}},
        {"65535 raw bytes", 1456, 15, {65535}},
        {"65536 raw bytes", 21845, 1, {65535, 1}},
        {"131071 raw bytes", 43690, 1, {65535, 65535, 1}},
        {"one pixel", 1, 1, {4}},
    };
    for (const SplitCase& c : cases) {
        std::vector<uint32_t> pixels = pattern(c.width, c.height);
        std::string path = dir + "/split.png";
        ASSERT_EQ(png_write_rgb(path.c_str(), pixels.data(), c.width, c.height), 0) << c.name;
        std::vector<Chunk> chunks = chunks_of(read_file(path));
        ASSERT_EQ(chunks.size(), 3u) << c.name;
        const std::string& z = chunks[1].data;
        // Two header bytes and four checksum bytes are the least a zlib stream has around its
        // blocks.
        ASSERT_GE(z.size(), 6u) << c.name;
        EXPECT_EQ((uint8_t)z[0], 0x78) << c.name;
        EXPECT_EQ((uint8_t)z[1], 0x01) << c.name;

        std::string raw;
        size_t at = 2;
        for (size_t b = 0; b < c.blocks.size(); b++) {
            ASSERT_LE(at + 5, z.size()) << c.name;
            // Deflate stores LEN and NLEN low byte first, unlike the big-endian numbers of PNG and
            // the Adler-32.
            uint32_t len = (uint8_t)z[at + 1] | (uint8_t)z[at + 2] << 8;
            uint32_t nlen = (uint8_t)z[at + 3] | (uint8_t)z[at + 4] << 8;
            // Bit 0 marks the last block and the two type bits are 0 for stored, so the whole byte
            // is 1 or 0.
            EXPECT_EQ((uint8_t)z[at], b + 1 == c.blocks.size() ? 1 : 0) << c.name << " block " << b;
            EXPECT_EQ(len, c.blocks[b]) << c.name << " block " << b;
            EXPECT_EQ(nlen, len ^ 0xFFFFu) << c.name << " block " << b;
            raw += z.substr(at + 5, len);
            at += 5 + len;
        }
        // The blocks must end exactly at the checksum; this also keeps the be32 below within the
        // data.
        ASSERT_EQ(at + 4, z.size()) << c.name;
        EXPECT_EQ(be32(z, at), adler32(1, (const Bytef*)raw.data(), raw.size())) << c.name;

        // uncompress takes the buffer's capacity in size and returns the length it produced. The
        // 16 spare bytes let slightly too long output show as a wrong size.
        uLongf size = raw.size() + 16;
        std::vector<uint8_t> inflated(size);
        ASSERT_EQ(uncompress(inflated.data(), &size, (const Bytef*)z.data(), z.size()), Z_OK) << c.name;
        ASSERT_EQ(size, raw.size()) << c.name;
        size_t row = 1 + 3 * (size_t)c.width, wrong = 0;
        for (int y = 0; y < c.height; y++) {
            // Each row starts with its filter type; 0 means the bytes that follow are the plain
            // samples.
            wrong += inflated[y * row] != 0;
            for (int x = 0; x < c.width; x++) {
                uint32_t p = pixels[(size_t)y * c.width + x];
                const uint8_t* q = &inflated[y * row + 1 + 3 * x];
                wrong += q[0] != (uint8_t)(p >> 16) || q[1] != (uint8_t)(p >> 8) || q[2] != (uint8_t)p;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.name;
    }
}

TEST_F(PngTest, AllZeroImageHasTheAdlerOfItsLength) {
    std::vector<uint32_t> black(320 * 224, 0xFF000000u);
    std::string path = dir + "/black.png";
    ASSERT_EQ(png_write_rgb(path.c_str(), black.data(), 320, 224), 0);
    std::string idat = chunks_of(read_file(path))[1].data;
    // With zero bytes only, the low Adler sum stays at 1 and the high sum grows by 1 per byte,
    // filter bytes included: 215,264 mod 65,521 = 18,701. An alpha byte of 0xFF in the data would
    // change both.
    EXPECT_EQ(be32(idat, idat.size() - 4), (215264u % 65521u) * 65536u + 1u);
}

// A screenshot into a FIFO: refused at once (ENXIO) when no process reads
// it, written whole to the reader when one does; the FIFO stays a FIFO.
TEST_F(PngTest, FifoTakesTheFileWhenReadAndIsRefusedOtherwise) {
    std::vector<uint32_t> pixels = pattern(320, 224);
    std::string plain = dir + "/plain.png", fifo = dir + "/fifo", out = dir + "/read";
    ASSERT_EQ(png_write_rgb(plain.c_str(), pixels.data(), 320, 224), 0);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    errno = 0;
    EXPECT_EQ(png_write_rgb(fifo.c_str(), pixels.data(), 320, 224), -1);
    EXPECT_EQ(ENXIO, errno);
    unlink(fifo.c_str());

    StreamTarget target = make_stream_target(fifo, kFifo);
    ASSERT_GE(target.read_fd, 0);
    Child reader;
    // The reader has to run before the write: the picture is larger than a pipe's usual 64 KB, so
    // writing it all first would not finish.
    ASSERT_TRUE(start_child(&reader, {"sh", "-c", "cat > " + out}, {}, target.read_fd));
    // With this copy left open, the death of the reader would not show as a write error.
    close(target.read_fd);
    EXPECT_EQ(png_write_rgb(fifo.c_str(), pixels.data(), 320, 224), 0);
    // cat sees the end of the file only when the last write end is closed, so this comes before
    // finish_child.
    close(target.write_fd);  // the reader's end of the stream
    int status = finish_child(&reader, 30);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(read_file(out) == read_file(plain));
    struct stat info;
    EXPECT_TRUE(stat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
}

// A picture that cannot be written returns -1 with the system's reason in
// errno, which the frame loop's message gives; nothing is left beside the
// path.
TEST_F(PngTest, FailedCreateOrWriteReturnsMinusOneWithTheReason) {
    std::vector<uint32_t> pixels = pattern(320, 224);
    ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0755), 0);
    // The link names itself, so following it never reaches a file.
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
    const struct {
        const char* name;
        std::string path;
        int error;
        const char* message;
    } cases[] = {
        {"a missing directory", dir + "/no/such/dir.png", ENOENT, "No such file or directory"},
        {"a directory", dir + "/taken", EISDIR, "Is a directory"},
        {"a symbolic link loop", dir + "/loop", ELOOP, "Too many levels of symbolic links"},
        {"a device that refuses every byte", "/dev/full", ENOSPC, "No space left on device"},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(png_write_rgb(c.path.c_str(), pixels.data(), 320, 224), -1) << c.name;
        // Saved at once, since the checks and the stderr capture that follow may change errno.
        int error = errno;
        EXPECT_EQ(error, c.error) << c.name;
        testing::internal::CaptureStderr();
        report_cannot_write(c.path.c_str(), error);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot write " + c.path + ": " + c.message + "\n")
            << c.name;
    }
    // The exact set shows that no partial file remains and that the link and the directory were
    // not replaced.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"loop", "taken"}));
    EXPECT_EQ(names_in(dir + "/taken"), std::set<std::string>());
}

}  // namespace
