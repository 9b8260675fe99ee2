// The checked header of a compressed table file, read into its block index.
#pragma once

#include <cstdio>

#include "tablebases/datacomp.h"

int open_datacomp_index(DatacompIndex** out, FILE* stream);
void free_datacomp_index(DatacompIndex* index);
size_t datacomp_index_bytes(const DatacompIndex* index);
