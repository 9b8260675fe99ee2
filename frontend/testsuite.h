// EPD test-suite runner (option -T) and the solution check that the search
// calls while a suite runs.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/settings.h"

constexpr int TEST_SOLUTION_LIMIT = 20;

// The running test suite's state; reset_test_suite_state brings it back to these start values.
struct TestSuiteState {
    // test_mode (1 while a suite runs) is a search setting: search/settings.h.
    // 0 for a "bm" position, 1 for an "am" position.
    int test_avoid_mode = 0;
    Move test_solutions[TEST_SOLUTION_LIMIT] = {};
    int test_solution_count = 0;
    // Finished iterations a "bm" solution must stay best before the search stops.
    int test_extra_plies = 3;
    // Finished iterations in a row whose best move was a solution.
    int test_streak = 0;
    // Clock (centiseconds) of the first check of the current run of solution results; 0 = none.
    std::uint32_t test_first_solve_time = 0;
    // 1 when the latest check found the best move to be a solution / to avoid all listed moves.
    int test_solved = 0;
    friend bool operator==(const TestSuiteState&, const TestSuiteState&) = default;
};
extern TestSuiteState test_suite_state;

// The runner's state as before a suite.
void reset_test_suite_state();

// Runs every position of the EPD file for `seconds` each. Returns when the
// suite is done; a file that cannot be opened ends the program with exit code 1.
void run_test_suite(const char* file_name, int seconds, int extra_plies);

// Called by the search with final = 1 at the end of each iteration and with
// final = 0 for each new best root move.
void check_test_solution(Position* pos, int final);
