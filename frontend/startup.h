// The engine's start-up after options and configuration are read: tables,
// keys and caches in the order their random draws require, then a new game.
// The program and the search benchmark both start through it, so the
// benchmark's signature measures the engine as users run it.
#pragma once

struct Position;

// Every setting and flag of the engine, in all its folders, back at its
// start-up value: main applies it before the command line, the tests before
// each test. Tables, caches, open files and the game keep what they hold;
// a position counts its material in the piece values of its set-up, so one
// set up under another playing level is to be set up again.
void restore_startup_settings();

// Hash sizes come from hash_total_bytes (the HASH setting). Without
// search_tables only the keys are drawn (the same draws), no table allocated.
void start_engine(Position* pos, bool search_tables);
