// restore_startup_settings, the reset that main applies and the tests'
// fixture calls before each test: every setting and flag a command, an
// option or a search changes comes back to the value it had before main.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/fen.h"
#include "book/book.h"
#include "frontend/config.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"
#include "frontend/testsuite.h"
#include "frontend/uci.h"
#include "search/evaluate.h"
#include "search/levels.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/settings.h"
#include "search/timecontrol.h"
#include "search/transposition.h"
#include "tablebases/tbprobe.h"

namespace {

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

// The globals the tests assign, once restored by a list of their own.
const Setting SETTINGS[] = {
    // board/
    SETTING(protocol_mode),
    SETTING(output_enabled),
    SETTING(show_diagram),
    SETTING(piece_value),
    SETTING(default_contempt),
    // search/
    SETTING(idle_flag),
    SETTING(ponder_search),
    SETTING(analyze_mode),
    SETTING(post_enabled),
    SETTING(expected_reply),
    SETTING(previous_score),
    SETTING(show_move_numbers),
    SETTING(multipv_lines),
    SETTING(test_mode),
    SETTING(iteration_depth),
    SETTING(max_depth),
    SETTING(level_max_depth),
    SETTING(root_alpha),
    SETTING(root_beta),
    SETTING(current_move_text),
    SETTING(extend_time),
    SETTING(stop_search),
    SETTING(search_side),
    SETTING(node_count),
    SETTING(node_countdown),
    SETTING(node_countdown_reload),
    SETTING(sel_depth),
    SETTING(level_weight),
    SETTING(root_noise),
    SETTING(qsearch_depth_limit),
    SETTING(lazy_margin),
    SETTING(own_clock),
    SETTING(increment),
    SETTING(moves_to_go),
    SETTING(moves_per_control),
    SETTING(fixed_move_time),
    SETTING(node_limit),
    SETTING(mate_limit),
    SETTING(time_target),
    SETTING(time_maximum),
    SETTING(next_info_time),
    SETTING(hash_age),
    SETTING(show_hash_usage),
    // frontend/
    SETTING(protocol_version),
    SETTING(pending_line),
    SETTING(search_requested),
    SETTING(force_mode),
    SETTING(ponder_enabled),
    SETTING(draw_offered),
    SETTING(reply_predicted),
    SETTING(ponder_score),
    SETTING(ponder_time),
    SETTING(ponder_reply),
    SETTING(opponent_clock),
    SETTING(fritz_mode),
    SETTING(resign_threshold),
    SETTING(hash_total_bytes),
    SETTING(log_file_name),
    SETTING(book_file_name),
    SETTING(tb_cache_bytes),
    SETTING(tb_path),
    SETTING(CONFIG_TABLE[0].is_set),
    SETTING(CONFIG_TABLE[1].is_set),
    SETTING(CONFIG_TABLE[2].is_set),
    SETTING(CONFIG_TABLE[3].is_set),
    SETTING(CONFIG_TABLE[4].is_set),
    SETTING(CONFIG_TABLE[5].is_set),
    SETTING(CONFIG_TABLE[0].fixed),
    SETTING(CONFIG_TABLE[5].fixed),
    SETTING(test_avoid_mode),
    SETTING(test_extra_plies),
    SETTING(test_first_solve_time),
    SETTING(test_solution_count),
    SETTING(test_solutions),
    SETTING(test_solved),
    SETTING(test_streak),
    SETTING(uci_start_moves),
    // book/ and tablebases/
    SETTING(book_enabled),
    SETTING(book_read_only),
    SETTING(book_run_count),
    SETTING(tb_enabled),
};

// Taken before main, when every setting still holds its initial value.
std::vector<std::vector<char>> start_values()
{
    std::vector<std::vector<char>> values;
    for (const Setting& s : SETTINGS) {
        const char* bytes = static_cast<const char*>(s.address);
        values.emplace_back(bytes, bytes + s.size);
    }
    return values;
}

const std::vector<std::vector<char>> START_VALUES = start_values();

} // namespace

TEST(StartupSettings, RestoreBringsBackEveryValueOfBeforeMain)
{
    // No byte pattern is a start value of all of them: two patterns.
    for (const int pattern : {0x5a, 0x00}) {
        for (const Setting& s : SETTINGS)
            std::memset(s.address, pattern, s.size);
        restore_startup_settings();
        for (size_t i = 0; i < START_VALUES.size(); i++)
            EXPECT_EQ(std::memcmp(SETTINGS[i].address, START_VALUES[i].data(), SETTINGS[i].size), 0)
                << SETTINGS[i].name << " after the pattern " << pattern;
    }
}

TEST(StartupSettings, ConfigurationKeysForgetTheirValues)
{
    set_config_value("HASH", "8M");
    set_config_value("BOOK", "other.bok");
    restore_startup_settings();
    EXPECT_FALSE(config_key_set("HASH"));
    EXPECT_FALSE(config_key_set("BOOK"));
    EXPECT_EQ(hash_total_bytes, 32 * 1048576);
    EXPECT_STREQ(book_file_name, "quarvel.bok");
}
