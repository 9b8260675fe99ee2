// Registration of table files from directory lists: which men count the
// search may probe, which directory wins, both compressed name forms, the
// material lookups in either colour, lists and names too long for any
// buffer, and the fatal messages for files that contradict their table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tablebases/registry.h"
#include "tablebases/tbcache.h"
#include "tablebases/tbindex.h"
#include "tablebases/tbprobe.h"
#include "tests/tb_test_support.h"

using namespace tbtest;

namespace {

// Each test gets two fresh scratch directories. TearDown registers the empty list before deleting
// them, so the next test starts with no tables, and no registered path points into a removed
// directory.
struct RegistryFixture : ::testing::Test {
    std::string dir, other;
    void SetUp() override
    {
        dir = make_scratch_dir("reg");
        other = make_scratch_dir("reg2");
    }
    void TearDown() override
    {
        // Registering the empty list drops every table the test registered; RepeatedRegistration
        // shows the memory total falling back to its bare value and the compressed count to 0
        // after this call.
        init_tablebases("");
        remove_dir(dir);
        remove_dir(other);
    }
    // A raw table side of the right length, without data on disk.
    void raw(const std::string& in, const char* name, int side)
    {
        // The lookup scans from id 1 until the name matches, so the name must be a row of
        // MATERIAL_ROWS. A sparse file of exactly the row's stored length for that side (".nbb"
        // for side 1, ".nbw" for side 0) passes the size check without any real data.
        int id = 1;
        while (std::string(MATERIAL_ROWS[id].name) != name)
            ++id;
        ASSERT_TRUE(make_sparse_file(in + "/" + name + (side ? ".nbb" : ".nbw"),
                                     off_t(MATERIAL_ROWS[id].length[side])));
    }
};

TEST_F(RegistryFixture, LargestTableDecidesTheMen)
{
    // With the directory still empty, nothing registers and the men count is 0.
    EXPECT_EQ(init_tablebases(dir.c_str()), 0);
    EXPECT_EQ(init_tablebases(""), 0);
    raw(dir, "kpk", 1);
    // kpk is row 1, and only its side 1 file exists, so side 0 stays absent; a lone three-man side
    // is enough to answer 3.
    EXPECT_EQ(init_tablebases(dir.c_str()), 3);
    EXPECT_EQ(is_table_present(1, 1), 1);
    EXPECT_EQ(is_table_present(1, 0), 0);
    raw(other, "krkn", 0);
    // The four-man krkn in the second directory raises the answer to 4, while kpk in the first is
    // still registered.
    EXPECT_EQ(init_tablebases((dir + ";" + other).c_str()), 4);
    raw(other, "kppkp", 0);
    raw(other, "kqqkq", 1);
    // Only the second directory is listed now. kqqkq is row 110, the last row, and either five-man
    // table makes the answer 5.
    EXPECT_EQ(init_tablebases(other.c_str()), 5);
    EXPECT_EQ(is_table_present(1, 1), 0); // re-initialisation forgets the first list
    EXPECT_EQ(is_table_present(110, 1), 1);
    // Nothing but five-man tables still answers five.
    remove_dir(other);
    other = make_scratch_dir("reg2");
    raw(other, "kbnkn", 0);
    // A single five-man side, with no smaller table beside it, still answers 5.
    EXPECT_EQ(init_tablebases(other.c_str()), 5);
}

TEST_F(RegistryFixture, FirstDirectoryOfTheListWins)
{
    raw(dir, "kqk", 0);
    raw(other, "kqk", 0);
    raw(other, "kqk", 1);
    // The list starts with two empty entries, mixes commas and semicolons as separators, and names
    // the second directory twice. The leading empties are skipped, and the second directory still
    // wins because it comes first.
    const std::string list = ",," + other + "," + dir + ";" + other;
    ASSERT_EQ(init_tablebases(list.c_str()), 3);
    // Row 5 is kqk.
    EXPECT_EQ(std::string(MATERIAL_TABLE[5].path[0]), other + "/kqk.nbw");
    ASSERT_EQ(init_tablebases((dir + ";" + other).c_str()), 3);
    EXPECT_EQ(std::string(MATERIAL_TABLE[5].path[0]), dir + "/kqk.nbw");
    // Each side is resolved on its own: the white side comes from the first directory, and the
    // black side, which only the second directory has, comes from there.
    EXPECT_EQ(std::string(MATERIAL_TABLE[5].path[1]), other + "/kqk.nbb");
}

TEST_F(RegistryFixture, BothCompressedNameFormsAreFound)
{
    GeneratedTables& t = generated_tables();
    tbgen::write_file(dir + "/krk.nbw.emd", tbenc::encode(t.side_bytes(4, 0)));
    // The second name form joins the side suffix to the table name without a dot ("krknbb.emd");
    // both forms register, giving two compressed sides.
    tbgen::write_file(dir + "/krknbb.emd", tbenc::encode(t.side_bytes(4, 1)));
    ASSERT_EQ(init_tablebases(dir.c_str()), 3);
    EXPECT_EQ(tb_datacomp_count, 2);
    ASSERT_NE(MATERIAL_TABLE[4].datacomp[0], nullptr);
    ASSERT_NE(MATERIAL_TABLE[4].datacomp[1], nullptr);
    EXPECT_EQ(std::string(MATERIAL_TABLE[4].path[1]), dir + "/krknbb.emd");
    EXPECT_NE(tb_decode_block, nullptr);
    // Both sides are compressed, so decoder memory is in use and exceeds the size of two
    // DatacompIndex records.
    EXPECT_GT(tb_decoder_bytes, 2 * long(sizeof(DatacompIndex)));
    // A raw file beside a compressed one is preferred.
    tbgen::write_file(dir + "/krk.nbw", t.side_bytes(4, 0));
    ASSERT_EQ(init_tablebases(dir.c_str()), 3);
    // The raw krk.nbw now present wins over krk.nbw.emd, so side 0 has no compressed index.
    EXPECT_EQ(MATERIAL_TABLE[4].datacomp[0], nullptr);
}

// The totals describe the tables registered now: registering again changes
// neither, and forgetting the tables takes off their chains and indexes.
TEST_F(RegistryFixture, RepeatedRegistrationKeepsMemoryTotalAndCompressedCount)
{
    GeneratedTables& t = generated_tables();
    tbgen::write_file(dir + "/krk.nbw.emd", tbenc::encode(t.side_bytes(4, 0)));
    tbgen::write_file(dir + "/krk.nbb.emd", tbenc::encode(t.side_bytes(4, 1)));
    raw(dir, "kqk", 0);
    ASSERT_EQ(init_tablebases(""), 0);
    const int bare = index_tables.tb_memory_total;
    EXPECT_GT(bare, 0); // the index tables and the signature tree stay
    EXPECT_EQ(tb_datacomp_count, 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(init_tablebases(dir.c_str()), 3);
        // Three sides register: both krk sides, compressed, and kqk's white side, raw. Each adds
        // TB_BUCKETS_PER_SIDE int32 buckets. The second round must give the same total and count,
        // so re-registering frees what the first round held.
        EXPECT_EQ(index_tables.tb_memory_total,
                  bare + 3 * TB_BUCKETS_PER_SIDE * int(sizeof(int32_t)));
        EXPECT_EQ(tb_datacomp_count, 2);
    }
    ASSERT_EQ(init_tablebases(""), 0);
    EXPECT_EQ(index_tables.tb_memory_total, bare);
    EXPECT_EQ(tb_datacomp_count, 0);
    // With no compressed table left, the decode routine pointer is cleared as well.
    EXPECT_EQ(tb_decode_block, nullptr);
}

TEST_F(RegistryFixture, MaterialFindsItsTableInEitherColour)
{
    raw(dir, "kqkr", 0);
    raw(dir, "kpkp", 1);
    raw(dir, "kbnk", 0);
    ASSERT_EQ(init_tablebases(dir.c_str()), 4);
    struct Case {
        const char* name;
        int id;
    } cases[] = {
        {"kqkr", 19},  {"krkq", -19}, {"kpkp", -6},  {"kbnk", 25},  {"knbk", 25},
        {"kkbn", -25}, {"kbkn", 0},   {"kqqqkq", 0}, {"kpppkp", 0},
    };
    // A positive id means the name's colours match the row order, and a negative one means they
    // are exchanged. The order of men within a side does not matter: kbnk and knbk both give 25.
    // kbkn has a row but no file registered here, and the six-man names have no row; both give 0.
    for (const Case& c : cases)
        EXPECT_EQ(find_table_id_by_name(c.name), c.id) << c.name;
    // From the cases below, the kind numbers used here are pawn 1, knight 2, bishop 3, rook 4 and
    // queen 5.
    const int rook[] = {4}, queen[] = {5}, pawn[] = {1}, bishop_knight[] = {3, 2};
    EXPECT_EQ(find_table_id_by_counts(rook, queen, 1, 1), -19);
    EXPECT_EQ(find_table_id_by_counts(queen, rook, 1, 1), 19);
    EXPECT_EQ(find_table_id_by_counts(pawn, pawn, 1, 1), -6);
    // A null array with count 0 is a side with the king alone; kk against bishop and knight is
    // kbnk with colours exchanged.
    EXPECT_EQ(find_table_id_by_counts(nullptr, bishop_knight, 0, 2), -25);
    int counts[5];
    const char* rest = parse_piece_letters("qrbnxk", counts);
    // Parsing stops at the king letter and returns a pointer to it; counts are indexed by kind
    // minus one, so the queen lands in counts[4].
    EXPECT_EQ(*rest, 'k');
    EXPECT_EQ(counts[0], 1); // any other letter is a pawn
    EXPECT_EQ(counts[4], 1);
}

TEST_F(RegistryFixture, OverlongDirectoriesAndNamesAreSkipped)
{
    raw(dir, "kqk", 0);
    const std::string long_dir(5000, 'x');
    const std::string near_limit(1000, 'y');
    // The 5000-character entry and the 50 copies appended after it are skipped. The 1000-character
    // entry is not an existing directory. The real directory after the comma must still be read.
    std::string list = long_dir + ";" + near_limit + "," + dir;
    for (int i = 0; i < 50; ++i)
        list += ";" + long_dir;
    EXPECT_EQ(init_tablebases(list.c_str()), 3);
    EXPECT_EQ(is_table_present(5, 0), 1);
}

void init_and_exit(const std::string& list)
{
    // EXPECT_EXIT matches its pattern against stderr, so anything the registration prints to
    // stdout is redirected where the pattern can see it.
    stdout_to_stderr();
    init_tablebases(list.c_str());
    // Exit code 0 is reached only when registration returns instead of ending the process.
    std::exit(0);
}

TEST_F(RegistryFixture, FilesThatContradictTheirTableAreFatal)
{
    GeneratedTables& t = generated_tables();
    // Raw file of the wrong length.
    ASSERT_TRUE(make_sparse_file(dir + "/kqk.nbw", 100));
    // A raw file whose size differs from the row's stored length ends the process with code 1 and
    // a "corrupted" message naming the file.
    EXPECT_EXIT(init_and_exit(dir), ::testing::ExitedWithCode(1), "\\*\\*\\* .*/kqk.nbw corrupted");
    std::remove((dir + "/kqk.nbw").c_str());

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    };
    const std::vector<uint8_t>& kqk = t.side_bytes(5, 0);
    // Each broken file starts from the healthy encoding of kqk's white side and changes it in one
    // way: a byte replaced, a bit flipped, one byte short of data, or a larger block size.
    std::vector<uint8_t> banner = tbenc::encode(kqk), check = tbenc::encode(kqk);
    banner[63] = ' ';
    check[90] ^= 1;
    tbenc::Options big;
    big.block_bits = 14;
    const Case cases[] = {
        {"banner", banner, "\\*\\*\\* Unable to read .*/kqk.nbw.emd - read error"},
        {"check", check, "\\*\\*\\* Unable to read .*/kqk.nbw.emd - file broken"},
        {"length", tbenc::encode({kqk.begin(), kqk.end() - 1}),
         "\\*\\*\\* .*/kqk.nbw.emd corrupted"},
        {"block size", tbenc::encode(kqk, big),
         "\\*\\*\\* .*/kqk.nbw.emd: Unsupported block size 16384"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(tbgen::write_file(dir + "/kqk.nbw.emd", c.file));
        EXPECT_EXIT(init_and_exit(dir), ::testing::ExitedWithCode(1), c.message) << c.what;
    }
    // The healthy file registers and leaves the process alone.
    ASSERT_TRUE(tbgen::write_file(dir + "/kqk.nbw.emd", tbenc::encode(kqk)));
    // Exit code 0 with an empty pattern confirms the unmodified encoding passes every check above.
    EXPECT_EXIT(init_and_exit(dir), ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistryFixture, PipesAndFoldersNamedLikeTablesAreSkipped)
{
    // Opening a pipe would wait for a writer: a generous alarm ends a hang.
    GeneratedTables& t = generated_tables();
    ASSERT_EQ(mkfifo((dir + "/kqk.nbw.emd").c_str(), 0444), 0);
    ASSERT_EQ(mkdir((dir + "/kqk.nbb").c_str(), 0755), 0);
    // Each name a table could take is occupied by a pipe or a folder: both kqk sides, and krk in
    // both name forms. The only regular file is the raw krk white side in the second directory.
    ASSERT_EQ(mkfifo((dir + "/krk.nbw").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/krknbb.emd").c_str(), 0755), 0);
    ASSERT_TRUE(tbgen::write_file(other + "/krk.nbw", t.side_bytes(4, 0)));
    const std::string list = dir + ";" + other;
    // The child exits 0 only when no kqk side is present, krk's white side comes from the second
    // directory, and its black side stays absent; any other outcome exits with 2.
    EXPECT_EXIT(
        {
            alarm(sanitized_run() ? 600 : 120);
            const int men = init_tablebases(list.c_str());
            exit(men == 3 && !is_table_present(5, 0) && !is_table_present(5, 1) &&
                         is_table_present(4, 0) && !is_table_present(4, 1)
                     ? 0
                     : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistryFixture, ReinitialisationKeepsAWorkingCache)
{
    GeneratedTables& t = generated_tables();
    tbgen::write_file(dir + "/kqk.nbw", t.side_bytes(5, 0));
    ASSERT_EQ(init_tablebases(dir.c_str()), 3);
    std::vector<uint8_t> cache(4 * TB_ENTRY_BYTES);
    // A return of 1 means the buffer was accepted as the cache.
    ASSERT_EQ(set_tb_cache(cache.data(), unsigned(cache.size())), 1);
    for (uint32_t i = 0; i < t.side_bytes(5, 0).size(); i += 8192)
        ASSERT_EQ(read_tb_value(5, 0, i), int8_t(t.side_bytes(5, 0)[i]));
    // New registration, same cache block: the old entries must not reach
    // the freed chains, and reads go on.
    tbgen::write_file(other + "/krk.nbw", t.side_bytes(4, 0));
    // The list now starts with the directory holding krk, so both tables are registered while the
    // same cache buffer stays in place.
    ASSERT_EQ(init_tablebases((other + ";" + dir).c_str()), 3);
    // Three rounds of alternating reads from two tables keep entries being replaced. Each read
    // must still match the generated bytes after the chains were rebuilt.
    for (int round = 0; round < 3; ++round) {
        for (uint32_t i = 0; i < t.side_bytes(4, 0).size(); i += 4000) {
            ASSERT_EQ(read_tb_value(4, 0, i), int8_t(t.side_bytes(4, 0)[i]));
            ASSERT_EQ(read_tb_value(5, 0, i), int8_t(t.side_bytes(5, 0)[i]));
        }
    }
    // The cache is detached before the vector that backs it is destroyed at the end of the test.
    set_tb_cache(nullptr, 0);
}

} // namespace
