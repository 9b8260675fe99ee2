// The engine's tables sized and loaded: start-up, the commands and the UCI
// options all size them here.
#pragma once

// The three hash tables for the budget hash_total_bytes, sized already by
// set_hash_sizes. A budget the system cannot give is not fatal: the largest
// it gives by halving serves, the user hears so, and hash_total_bytes
// becomes that budget.
void alloc_search_tables();

// Registers the endgame tables of tb_path and gives them their cache, when
// tables are enabled. The user hears how many were found, and when none
// were, if `say_none` (a path the user gave) or tb_path was configured;
// a later path can still find some.
void load_tablebases(bool say_none);
void init_tablebases_from_path();
// The tablebase cache at tb_cache_bytes, or the largest size down to 1 MB
// (halving) the system gives; the cache in use stays when none can be had.
void size_tb_cache();
