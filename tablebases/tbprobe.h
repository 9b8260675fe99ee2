// Endgame tablebase probe: the switches and statistics that the search and
// the front end use, table registration from a list of directories, the
// block cache size, and the probe that turns a table value into a score.
#pragma once

#include <cstdint>

struct Position;

struct TablebaseSettings {
    int tb_enabled = 1; // option -x clears it
    friend bool operator==(const TablebaseSettings&, const TablebaseSettings&) = default;
};
extern TablebaseSettings tablebase_settings;
extern int tb_max_men;      // largest registered table in men; 0 = none
extern int tb_tables_found; // table files (one side each) the last registration found
// The probes of the running search, for the statistics (reset_tb_stats).
struct TablebaseStats {
    uint32_t tb_probes = 0;
    uint32_t tb_hits = 0;
    friend bool operator==(const TablebaseStats&, const TablebaseStats&) = default;
};
extern TablebaseStats tb_stats;

// Registers the table files found in the directories of path_list
// (separated by "," or ";"); returns the largest table size in men, 0 when
// none was found.
int init_tablebases(const char* path_list);
// init_tablebases that keeps its answer in tb_max_men (0: nothing to probe
// until a path with tables comes).
int register_tablebases(const char* path_list);
// The switch of -x and -I.
void set_tablebases_enabled(int on);
// The switch as at start-up; registered tables stay registered.
void reset_tablebase_settings();
// Carves the block cache out of buffer; 0 when bytes < 32.
int set_tb_cache(void* buffer, unsigned bytes);
void reset_tb_cache();
void close_table_files();
// 1 with *score set (mate distances from this position) when the position
// is in a registered table and its value could be read, else 0.
int probe_tablebases(Position* pos, int* score);
void print_tb_stats();
void reset_tb_stats();
