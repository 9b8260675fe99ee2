// restore_startup_settings, the reset that main applies and the tests'
// fixture calls before each test: every record of settings and state that a
// command, an option or a search changes comes back to its start values,
// those of a fresh record, and so does every value kept outside a record.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "board/output.h"
#include "board/position.h"
#include "book/book.h"
#include "frontend/config.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"
#include "frontend/testsuite.h"
#include "frontend/uci.h"
#include "search/evaluate.h"
#include "search/levels.h"
#include "search/pawns.h"
#include "search/searchstate.h"
#include "search/settings.h"
#include "search/timecontrol.h"
#include "search/transposition.h"
#include "tablebases/tbprobe.h"

namespace {

// No byte pattern is a start value of every field: two patterns.
template <class Record>
void expect_reset(Record& live, void (*reset)(), const char* name)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    for (const int pattern : {0x5a, 0x00}) {
        std::memset(static_cast<void*>(&live), pattern, sizeof live);
        reset();
        EXPECT_TRUE(live == Record{}) << name << " after the pattern " << pattern;
    }
}

template <class Record>
void expect_restored(Record& live, const char* name)
{
    expect_reset(live, restore_startup_settings, name);
}

struct Setting {
    const char* name;
    void* address;
    size_t size;
};

// The address without its volatile: the test writes it as bytes.
#define SETTING(variable)                                                                          \
    Setting                                                                                        \
    {                                                                                              \
#variable, (void*)&(variable), sizeof(variable)                                            \
    }

// The values kept outside the records: the interrupt's countdown, the
// table's age (a field of a memory record), the configuration's strings and
// the configuration keys' marks.
const Setting OUTSIDE_RECORDS[] = {
    SETTING(node_countdown), SETTING(transposition_table.hash_age),
    SETTING(log_file_name),  SETTING(book_file_name),
    SETTING(tb_path),        SETTING(CONFIG_TABLE),
};

// Taken before main, when every value still holds its initial value.
std::vector<std::vector<char>> start_values()
{
    std::vector<std::vector<char>> values;
    for (const Setting& s : OUTSIDE_RECORDS) {
        const char* bytes = static_cast<const char*>(s.address);
        values.emplace_back(bytes, bytes + s.size);
    }
    return values;
}

const std::vector<std::vector<char>> START_VALUES = start_values();

} // namespace

#define EXPECT_RESTORED(record) expect_restored(record, #record)

TEST(StartupSettings, RestoreBringsEveryRecordBackToItsStartValues)
{
    EXPECT_RESTORED(output_settings);
    EXPECT_RESTORED(board_settings);
    EXPECT_RESTORED(search_settings);
    EXPECT_RESTORED(search_predictions);
    EXPECT_RESTORED(level_settings);
    EXPECT_RESTORED(search_state);
    EXPECT_RESTORED(search_limits);
    EXPECT_RESTORED(game_limits);
    EXPECT_RESTORED(search_timer);
    EXPECT_RESTORED(book_settings);
    EXPECT_RESTORED(tablebase_settings);
    EXPECT_RESTORED(config_numbers);
    EXPECT_RESTORED(protocol_state);
    EXPECT_RESTORED(test_suite_state);
    EXPECT_RESTORED(uci_state);
}

// The resets of a game, a search and its statistics, which start-up does
// not call.
TEST(StartupSettings, EachResetOfAGameOrASearchBringsItsRecordBack)
{
    expect_reset(search_predictions, reset_search_predictions, "search_predictions");
    expect_reset(search_limits, reset_search_limits, "search_limits");
    expect_reset(eval_counters, reset_eval_counters, "eval_counters");
    expect_reset(pawn_hash_counters, reset_eval_counters, "pawn_hash_counters");
    expect_reset(hash_counters, clear_hash_stats, "hash_counters");
    expect_reset(tb_stats, reset_tb_stats, "tb_stats");
    restore_startup_settings();
}

TEST(StartupSettings, RestoreBringsBackTheValuesOutsideTheRecords)
{
    // CONFIG_TABLE's names and pointers are patterned too: they must come
    // back as well, so the pattern covers its marks only.
    for (const int pattern : {0x5a, 0x00}) {
        for (size_t i = 0; i + 1 < std::size(OUTSIDE_RECORDS); i++)
            std::memset(OUTSIDE_RECORDS[i].address, pattern, OUTSIDE_RECORDS[i].size);
        for (ConfigItem& item : CONFIG_TABLE)
            item.is_set = item.fixed = pattern;
        restore_startup_settings();
        for (size_t i = 0; i < START_VALUES.size(); i++)
            EXPECT_EQ(std::memcmp(OUTSIDE_RECORDS[i].address, START_VALUES[i].data(),
                                  OUTSIDE_RECORDS[i].size),
                      0)
                << OUTSIDE_RECORDS[i].name << " after the pattern " << pattern;
    }
}

TEST(StartupSettings, ConfigurationKeysForgetTheirValues)
{
    set_config_value("HASH", "8M");
    set_config_value("BOOK", "other.bok");
    restore_startup_settings();
    EXPECT_FALSE(config_key_set("HASH"));
    EXPECT_FALSE(config_key_set("BOOK"));
    EXPECT_EQ(config_numbers.hash_total_bytes, 32 * 1048576);
    EXPECT_STREQ(book_file_name, "quarvel.bok");
}
