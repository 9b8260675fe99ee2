// DATACOMP block decoder. A compressed table file carries a checked header
// with the block index, one canonical Huffman code of 1024 symbols (literal
// bytes and matches over 24 fixed distances) and independent blocks that
// each decode to one block of table bytes. Broken files are refused with an
// error code; nothing here reads or writes outside its buffers.
#include "tablebases/datacomp.h"

#include <cstdlib>
#include <cstring>

const char DATACOMP_BANNER[64] = {'Q', 'u', 'a', 'r', 'v', 'e', 'l', ' ', 'D', 'A', 'T',  'A', 'C',
                                  'O', 'M', 'P', ' ', 'b', 'l', 'o', 'c', 'k', ' ', 'f',  'i', 'l',
                                  'e', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',  ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',  ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\r', '\n'};

namespace {

// Filled on the first update_crc through init_crc_table; crc_table_ready makes later calls return
// at once.
uint32_t crc_table[256];
bool crc_table_ready = false;

// Marks a table slot not yet filled; build_huffman_table tests for it before treating a negative
// slot as a pointer to a pair.
constexpr int16_t UNSET_ENTRY = INT16_MIN;
constexpr int SMALL_TABLE_BITS = 8;
constexpr int SMALL_SYMBOLS = 64;
// 256 first-level entries plus two per symbol for the pairs of longer codes: 384 entries.
constexpr int SMALL_TABLE_SIZE = (1 << SMALL_TABLE_BITS) + 2 * SMALL_SYMBOLS;

// One symbol through a decode table: a first-level entry of symbol * 32 +
// length, or a pointer into the tree that the following bits walk.
int decode_symbol(DatacompBits* bits, const int16_t* table, int table_bits, int table_size)
{
    // The bits are only looked at here; a first-level entry of 3 * 32 + 5 = 101 gives symbol 3 and
    // moves 5 bits on.
    int entry = table[peek_bits(bits, table_bits)];
    if (entry >= 0) {
        bits->bit_position += entry & 31;
        return entry >> 5;
    }
    bits->bit_position += table_bits;
    // A negative entry is the index of a pair, and each further bit picks one of its two entries.
    // Leaves below the first level hold the bare symbol, since each bit was already taken on the
    // way down; the bounds check refuses a pointer into the first level or past the table.
    for (int step = 0; step < 32; ++step) {
        int slot = -entry + int(take_bits(bits, 1));
        if (slot < (1 << table_bits) || slot >= table_size)
            return -1;
        entry = table[slot];
        if (entry >= 0)
            return entry;
    }
    return -1;
}

} // namespace

uint32_t peek_bits(const DatacompBits* bits, int count)
{
    if (count == 0)
        return 0;
    const size_t available = size_t(bits->input_end - bits->input_start);
    // Bits are read from the top of each byte down. With bit_position 13, byte 1 comes first and
    // skip is 5; for count 3 the window shifts right by 40 - 5 - 3 = 32, leaving bits 5 to 7 of
    // byte 1. Bytes past the input read as zero. A count of at most 32 with skip of at most 7
    // keeps the shift at 1 or more.
    const size_t first = size_t(bits->bit_position >> 3);
    uint64_t window = 0;
    for (size_t i = 0; i < 5; ++i) {
        const size_t at = first + i;
        window = (window << 8) | (at < available ? bits->input_start[at] : 0u);
    }
    const int skip = int(bits->bit_position & 7);
    window >>= 40 - skip - count;
    return uint32_t(window & ((uint64_t(1) << count) - 1));
}

uint32_t take_bits(DatacompBits* bits, int count)
{
    uint32_t value = peek_bits(bits, count);
    // The position moves on even past the input's end; callers test bits_overrun afterwards.
    bits->bit_position += uint64_t(count);
    return value;
}

void init_crc_table()
{
    if (crc_table_ready)
        return;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t a = i;
        for (int step = 0; step < 8; ++step)
            a = (a & 1) ? (a >> 1) : ((a >> 1) ^ 0xEDB88320u);
        crc_table[i] = a;
    }
    crc_table_ready = true;
}

uint32_t update_crc(uint32_t crc, size_t length, const uint8_t* bytes)
{
    init_crc_table();
    // The running value comes in and goes out, so a checksum can be built over several pieces.
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crc_table[(bytes[i] ^ crc) & 0xFF];
    return crc;
}

int build_huffman_table(int symbol_count, int16_t* table, const uint8_t* lengths,
                        int first_level_bits)
{
    const int first_level = 1 << first_level_bits;
    int used = 0;
    int single = 0;
    int per_length[32] = {};
    for (int s = 0; s < symbol_count; ++s) {
        if (lengths[s] > 31)
            return DC_ERR_LENGTH_ABOVE_31;
        if (lengths[s]) {
            ++used;
            single = s;
            ++per_length[lengths[s]];
        }
    }
    // With no codes, only the first level is zeroed, and every entry there decodes as symbol 0
    // with length 0, taking no bits.
    if (used == 0) {
        std::memset(table, 0, sizeof(int16_t) * size_t(first_level));
        return 0;
    }
    // A lone code must have length 1; its entries carry length 0, so decoding it takes no bits.
    if (used == 1) {
        if (lengths[single] != 1)
            return DC_ERR_SINGLE_LENGTH;
        for (int i = 0; i < first_level; ++i)
            table[i] = int16_t(single * 32);
        return 0;
    }
    uint32_t sum = 0;
    // From the longest length up, each pair of codes merges into one code a bit shorter; an odd
    // count leaves a code without its sibling. Lengths {1, 2, 2}: length 2 gives 2, halved to 1;
    // length 1 gives 1 + 1 = 2, halved to 1, so the code is complete.
    for (int length = 31; length >= 1; --length) {
        sum += uint32_t(per_length[length]);
        if (sum & 1)
            return DC_ERR_ODD_COUNT;
        sum >>= 1;
    }
    if (sum != 1)
        return DC_ERR_INCOMPLETE;

    // Canonical code values: shorter codes first, then by symbol number.
    uint32_t next_code[33] = {};
    uint32_t code = 0;
    for (int length = 1; length <= 31; ++length) {
        // For lengths {1, 2, 2} the first code of length 1 is 0 and the first of length 2 is (0 +
        // 1) << 1 = 2, giving the codes 0, 10 and 11.
        code = (code + uint32_t(per_length[length - 1])) << 1;
        next_code[length] = code;
    }
    const int table_size = first_level + 2 * symbol_count;
    for (int i = 0; i < table_size; ++i)
        table[i] = UNSET_ENTRY;
    int next_pair = first_level;
    for (int s = 0; s < symbol_count; ++s) {
        const int length = lengths[s];
        if (!length)
            continue;
        const uint32_t value = next_code[length]++;
        // A short code fills every first-level entry it begins: with 8 first-level bits, a 3-bit
        // code 101 fills entries 160 to 191.
        if (length <= first_level_bits) {
            const int shift = first_level_bits - length;
            const uint32_t begin = value << shift;
            const uint32_t end = (value + 1) << shift;
            for (uint32_t i = begin; i < end; ++i)
                table[i] = int16_t(s * 32 + length);
            continue;
        }
        // A long code's top first_level_bits bits pick its first-level entry; from there it walks
        // one pair per remaining bit, and a new pair is taken from the end of the table when a
        // slot is still unset.
        int16_t* slot = &table[value >> (length - first_level_bits)];
        for (int bit = length - first_level_bits - 1; bit >= 0; --bit) {
            if (*slot == UNSET_ENTRY) {
                if (next_pair + 2 > table_size)
                    return DC_ERR_INCOMPLETE;
                *slot = int16_t(-next_pair);
                table[next_pair] = table[next_pair + 1] = UNSET_ENTRY;
                next_pair += 2;
            }
            // A symbol where the path must go on means two codes collide.
            if (*slot >= 0)
                return DC_ERR_INCOMPLETE;
            slot = &table[-*slot + int((value >> bit) & 1)];
        }
        *slot = int16_t(s);
    }
    return 0;
}

int read_code_lengths(DatacompBits* bits, uint8_t* lengths, int count)
{
    // A first bit of 1 means no symbol has a code.
    if (take_bits(bits, 1)) {
        std::memset(lengths, 0, size_t(count));
        return 0;
    }
    // Up to 128 lengths are fixed-width fields of the width given by 5 bits. A 0 is followed by a
    // 4-bit count of further zeros: 0 then 3 gives four zeros.
    if (count <= 2 * SMALL_SYMBOLS) {
        const int width = int(take_bits(bits, 5));
        int i = 0;
        while (i < count) {
            const uint32_t length = take_bits(bits, width);
            // Lengths above 255 are clamped to 255, which build_huffman_table then refuses as
            // above 31.
            lengths[i++] = uint8_t(length > 255 ? 255 : length);
            if (length == 0) {
                const int zeros = int(take_bits(bits, 4));
                if (i + zeros > count)
                    return DC_ERR_ZERO_RUN;
                std::memset(lengths + i, 0, size_t(zeros));
                i += zeros;
            }
            if (bits_overrun(bits))
                return DC_ERR_CODE_LENGTHS;
        }
        return 0;
    }

    uint8_t small[2 * SMALL_SYMBOLS];
    // The 128 lengths read here take the fixed-width path, so the recursion goes one level deep;
    // the first 64 are the lengths of the length code, the rest those of the run code.
    int error = read_code_lengths(bits, small, 2 * SMALL_SYMBOLS);
    if (error)
        return error;
    int16_t length_code[SMALL_TABLE_SIZE];
    int16_t run_code[SMALL_TABLE_SIZE];
    error = build_huffman_table(SMALL_SYMBOLS, length_code, small, SMALL_TABLE_BITS);
    if (error)
        return error;
    error = build_huffman_table(SMALL_SYMBOLS, run_code, small + SMALL_SYMBOLS, SMALL_TABLE_BITS);
    if (error)
        return error;

    int i = 0;
    while (i < count) {
        const int a = decode_symbol(bits, length_code, SMALL_TABLE_BITS, SMALL_TABLE_SIZE);
        if (a < 0 || bits_overrun(bits))
            return DC_ERR_CODE_LENGTHS;
        if (a < 32) {
            lengths[i++] = uint8_t(a);
            continue;
        }
        const int b = decode_symbol(bits, run_code, SMALL_TABLE_BITS, SMALL_TABLE_SIZE);
        if (b < 0)
            return DC_ERR_CODE_LENGTHS;
        int64_t run;
        // Runs cover 2 and up without gaps: b below 32 gives 2 to 33; b = 32 gives 1 + 33 = 34; b
        // = 34 takes 2 extra bits for 4 + (0..3) + 33 = 37 to 40.
        if (b < 32) {
            run = b + 2;
        } else {
            const int extra = b - 32;
            // Capping extra at 30 keeps take_bits within 32 bits and the run within int64.
            if (extra > 30)
                return DC_ERR_LENGTH_RUN;
            run = (int64_t(1) << extra) + int64_t(take_bits(bits, extra)) + 33;
        }
        if (bits_overrun(bits))
            return DC_ERR_CODE_LENGTHS;
        if (i + run > count)
            return DC_ERR_LENGTH_RUN;
        // A symbol of 32 or above repeats the length a - 32 over the run.
        std::memset(lengths + i, a - 32, size_t(run));
        i += int(run);
    }
    return 0;
}

void prepare_datacomp_block(DatacompBlock* block, uint8_t* output)
{
    block->output_start = nullptr;
    // The -1 values mark a record that holds no block yet; the tag marks it as prepared, which
    // reading and decoding check.
    block->stored_length = -1;
    block->decoded_length = -1;
    block->block_number = -1;
    block->check_block_number = -1;
    block->output_area = output;
    block->compressed = block->compressed_area;
    block->tag = DATACOMP_TAG;
    block->error = 0;
}

int read_compressed_block(DatacompIndex* index, DatacompBlock* block, FILE* stream,
                          int block_number)
{
    if (block == nullptr || block->tag != DATACOMP_TAG || index == nullptr)
        return DC_ERR_READ_RECORD;
    if (block_number < 0 || block_number >= index->block_count)
        return DC_ERR_BLOCK_NUMBER;
    block->block_number = block_number;
    block->check_block_number = block_number;
    block->block_decoded_size =
        block_number == index->block_count - 1 ? index->last_block_size : index->block_size;
    // A block's size is the gap between its offset and the next one, so the index holds
    // block_count + 1 offsets.
    const int64_t size =
        index->block_offsets[block_number + 1] - index->block_offsets[block_number];
    // The output area and the compressed-data area each hold one block of
    // the table block size; a larger one only comes from a broken file.
    if (size > DATACOMP_AREA_BYTES || block->block_decoded_size > DATACOMP_AREA_BYTES)
        return DC_ERR_BLOCK_TOO_LARGE;
    block->compressed_size = int(size);
    if (block->output_area == nullptr)
        return DC_ERR_READ_RECORD;
    if (std::fseek(stream, long(index->block_offsets[block_number]), SEEK_SET) != 0)
        return DC_ERR_SEEK;
    if (std::fread(block->compressed, 1, size_t(size), stream) != size_t(size))
        return DC_ERR_SHORT_BLOCK;
    // Eight zero bytes follow the data, up to the limit the decoder's bit window reads to.
    std::memset(block->compressed + size, 0, 8);

    block->pending_source = nullptr;
    block->pending_count = 0;
    block->bit_window = 0;
    block->bit_count = 0;
    block->input_pos = block->compressed;
    block->error = 0;
    // A block whose compressed size equals its decoded size is kept as it is: it is copied whole,
    // so decode_block_data finds output_pos at the end and decodes nothing.
    if (size == block->block_decoded_size) {
        std::memcpy(block->output_area, block->compressed, size_t(size));
        block->output_pos = block->output_area + size;
        block->stored_length = int(size);
    } else {
        block->output_pos = block->output_area;
        block->stored_length = 0;
    }
    block->output_start = block->output_area;
    block->decoded_length = block->block_decoded_size;
    return 0;
}

namespace {

constexpr int MAIN_TABLE_SIZE = (1 << DATACOMP_TABLE_BITS) + 2 * DATACOMP_SYMBOLS;

// The decoder's input: a 64-bit window filled a byte at a time; bits beyond
// the compressed bytes are zero and may be looked at but never decide a
// symbol.
struct BitWindow {
    uint64_t window;
    int count;
    const uint8_t* in;
    const uint8_t* limit;
};

inline void window_refill(BitWindow& w)
{
    // Bytes are added until more than 56 bits are counted, which leaves 57 to 64 bits after each
    // refill.
    while (w.count <= 56) {
        w.window = (w.window << 8) | (w.in < w.limit ? *w.in++ : 0u);
        w.count += 8;
    }
}

inline uint32_t window_take(BitWindow& w, int n)
{
    if (n == 0)
        return 0;
    w.count -= n;
    return uint32_t((w.window >> w.count) & ((uint64_t(1) << n) - 1));
}

// The next symbol of the main code, or -1 when the bits lead nowhere.
inline int window_symbol(BitWindow& w, const int16_t* table)
{
    // The table is indexed by the top DATACOMP_TABLE_BITS of the counted bits, which the refill
    // before each call provides.
    int entry =
        table[(w.window >> (w.count - DATACOMP_TABLE_BITS)) & ((1u << DATACOMP_TABLE_BITS) - 1)];
    if (entry >= 0) {
        w.count -= entry & 31;
        return entry >> 5;
    }
    w.count -= DATACOMP_TABLE_BITS;
    for (int step = 0; step < 32; ++step) {
        const int slot = -entry + int(window_take(w, 1));
        if (slot < (1 << DATACOMP_TABLE_BITS) || slot >= MAIN_TABLE_SIZE)
            return -1;
        entry = table[slot];
        if (entry >= 0) {
            window_refill(w);
            return entry;
        }
    }
    return -1;
}

// Copies a match of `length` bytes from `distance` back, as far as
// output_end allows; what is left of it waits in the block for the next
// call. False when the distance reaches before the block's start.
inline bool copy_match(DatacompBlock* block, uint8_t*& out, uint8_t* output_end, int length,
                       int distance)
{
    if (distance <= 0 || distance > out - block->output_area)
        return false;
    const int room = int(output_end - out);
    const int copy = length < room ? length : room;
    const uint8_t* source = out - distance;
    // An overlapping copy goes byte by byte, so distance 1 and length 5 repeat the last byte five
    // times.
    if (distance >= copy) {
        std::memcpy(out, source, size_t(copy));
    } else {
        for (int i = 0; i < copy; ++i)
            out[i] = source[i];
    }
    out += copy;
    // Whatever output_end cut off of the match is kept in pending_source and pending_count.
    if (copy < length) {
        block->pending_source = source + copy;
        block->pending_count = length - copy;
    }
    return true;
}

} // namespace

void decode_block_data(DatacompIndex* index, DatacompBlock* block, uint8_t* output_end)
{
    uint8_t* out = block->output_pos;
    if (out >= output_end)
        return;
    const uint8_t* const in_start = block->compressed;
    const uint64_t available_bits = uint64_t(block->compressed_size) * 8;
    const int16_t* table = index->decode_table;
    BitWindow w{0, 0, block->input_pos, block->compressed + block->compressed_size + 8};
    window_refill(w);
    // The decoder resumes where it stopped: at input_pos, skipping the bit_count bits of that byte
    // already used.
    window_take(w, block->bit_count);

    while (out < output_end) {
        window_refill(w);
        const int symbol = window_symbol(w, table);
        if (symbol < 0) {
            block->error = DC_ERR_INPUT_OVERRUN;
            break;
        }
        if (symbol < 256) {
            *out++ = uint8_t(symbol);
            continue;
        }
        // Symbols from 256 up are matches: symbol >> 5 minus 8 picks one of the 24 distances (256
        // >> 5 = 8), and the low 5 bits are the length class. Classes 0 to 14 give lengths 1 to
        // 15; class 15 takes 1 extra bit for 2 + (0..1) + 14 = 16 or 17; class 16 takes 2 for 18
        // to 21.
        const int length_class = symbol & 31;
        int length;
        if (length_class < 15) {
            length = length_class + 1;
        } else {
            const int extra = length_class - 14;
            length = (1 << extra) + int(window_take(w, extra)) + 14;
        }
        // The index holds the distances negated.
        const int distance = -index->distances[(symbol >> 5) - 8];
        if (!copy_match(block, out, output_end, length, distance)) {
            block->error = DC_ERR_MATCH_SOURCE;
            break;
        }
    }

    // Bytes pulled into the window minus the bits still unused there.
    const uint64_t used_bits = uint64_t(w.in - in_start) * 8 - uint64_t(w.count);
    if (!block->error && used_bits > available_bits)
        block->error = DC_ERR_INPUT_OVERRUN;
    // The stopping point is kept as a byte and a bit within it, for the next call.
    block->input_pos = in_start + (used_bits >> 3);
    block->bit_count = int(used_bits & 7);
    block->bit_window = 0;
    // On an error, output_pos jumps to the end, so later calls return at once.
    block->output_pos = block->error ? output_end : out;
}

int decode_block(int length, DatacompBlock* block, DatacompIndex* index)
{
    if (block == nullptr || block->tag != DATACOMP_TAG || index == nullptr)
        return DC_ERR_DECODE_RECORD;
    // length is only checked against the block's size; the whole block is decoded in any case.
    if (length <= 0 || length > block->block_decoded_size)
        return DC_ERR_DECODE_LENGTH;
    decode_block_data(index, block, block->output_area + block->block_decoded_size);
    block->output_start = block->output_area;
    block->decoded_length = block->block_decoded_size;
    // A stored block that claims more than the block's size, or that left a match pending, is
    // refused.
    if (block->stored_length > 0) {
        if (block->stored_length > block->decoded_length)
            return DC_ERR_STORED_LENGTH;
        if (block->pending_count > 0)
            return DC_ERR_STORED_PENDING;
    }
    return block->error;
}
