// When the search may ask the endgame tables, and what their answer scores.
#pragma once

struct Position;

// Whether the endgame tables may be asked about the position: tables are
// registered and hold its number of men (at most four with a bare king).
bool tablebase_probe_allowed(const Position* pos);

// A table score (a distance from the probed position) as a score from the
// root for a position probed at `ply`.
int tablebase_score_from_root(int score, int ply);
