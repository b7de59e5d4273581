// The outside per-instruction 68000 vectors, shared by the tests that run
// them (the interpreter's m68000_vectors and generated code's
// m68000_vectors_native): the reader of the binary files, the one table of
// the behaviours this system defines differently from the chip, the
// comparison with a test's final state and the run over a directory with
// its per-file and total counts.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct VectorState {
    uint32_t regs[19];  // D0-D7, A0-A6, USP, SSP, SR, PC
    std::vector<std::pair<uint32_t, uint16_t>> ram;
    uint32_t prefetch[2];
};

struct Vector {
    std::string name;
    VectorState start, end;
    uint32_t cycles;
    bool address_error;  // the transactions hold an address error
};

enum { kVecUsp = 15, kVecSsp = 16, kVecSr = 17, kVecPc = 18 };

// Reads one NAME.json.bin file, or the same gzipped as NAME.json.bin.gz;
// false when it is missing or malformed.
bool read_vector_file(const std::string& path, std::vector<Vector>& out);
// The *.json.bin and *.json.bin.gz files of a directory, sorted; empty
// when there are none.
std::vector<std::string> vector_file_names(const std::string& dir);
// The words a test loads before its instruction runs: the start RAM, then
// the two prefetch words at PC - 4 and PC - 2 unless the RAM lists them.
std::vector<std::pair<uint32_t, uint16_t>> vector_start_words(const VectorState& s);

// What one engine made of a test, in the vector's register order (PC as
// the chip counts it, two prefetched words ahead).
struct VectorOutcome {
    uint32_t opcode;
    const Vector* v;
    uint32_t regs[19];
    std::vector<uint32_t> byte_reads;  // data bytes read, in order
};

enum DeviationAction { kDevNone, kDevSkip, kDevMask, kDevMaskPc };

// One behaviour where an engine differs from the chip on purpose, for the
// files whose name starts with `files` ("" for every file).
struct Deviation {
    const char* files;
    const char* behaviour;
    // kDevSkip; kDevMask with the SR bits to ignore in the final SR and in
    // the stacked SR of an exception frame; kDevMaskPc to compare PC bits
    // 0-23 only.
    DeviationAction (*applies)(const VectorOutcome& o, uint32_t* sr_ignore);
};

// The system's own differences, the same for the interpreter and for
// generated code.
extern const Deviation kSystemDeviations[];
extern const int kSystemDeviationCount;

struct Judgement {
    bool skip = false;
    uint32_t sr_ignore = 0;
    uint32_t pc_mask = 0xFFFFFFFFu;
};
// Applies a table of deviations to one test, adding to what j holds.
void judge(const std::string& file, const VectorOutcome& o, const Deviation* table, int count, Judgement* j);

struct VectorAccess {
    bool write;
    uint32_t address;
};

// The memory of tests run one after another in one test memory. A test's
// start words are written with load_vector_words, which remembers them;
// after the run, judged or skipped, clear_vector_words sets them and every
// word the run wrote (from its access log) back to 0, so the next test
// finds zeros wherever its start state lists nothing.
void load_vector_words(const VectorState& s, void (*write_word)(uint32_t, uint16_t));
void clear_vector_words(const std::vector<VectorAccess>& log, void (*write_word)(uint32_t, uint16_t));
// The differences between an outcome and the test's final state: the
// registers (SR on the bits of sr_compare), accesses of words the test does
// not list (reads outside the start words, writes outside the final RAM)
// and the final RAM as read_word sees it. Empty when they agree.
std::string compare_with_final(const Vector& v, const VectorOutcome& o, const Judgement& j, uint32_t sr_compare,
                               const std::vector<VectorAccess>& log, uint16_t (*read_word)(uint32_t));

// Runs one test: 1 passed, 0 skipped, -1 failed; sets *cycles_agree when
// the engine's cycle count equals the chip's.
typedef int (*VectorRunner)(const std::string& file, const Vector& v, int index, bool* cycles_agree);
// Runs the first per_file tests (all when 0) of every file in dir, after
// listing the deviation tables; prints a line of passed, skipped and failed
// counts per file and a total line. Returns the process exit code: 0 when
// nothing failed and every file was readable.
int run_vector_directory(const std::string& dir, int per_file, VectorRunner run,
                         const std::vector<std::pair<const Deviation*, int>>& tables);
