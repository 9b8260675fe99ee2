// The checked header of a compressed table file: its banner and header
// word, the block index and the code lengths, read once when the file is
// opened.
#include "tablebases/datacompindex.h"

#include <cstdlib>
#include <cstring>

void free_datacomp_index(DatacompIndex* index)
{
    std::free(index);
}

size_t datacomp_index_bytes(const DatacompIndex* index)
{
    return sizeof(DatacompIndex) + sizeof(int64_t) * size_t(index->block_count + 1);
}

namespace {

uint32_t read_be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The longest code-length stream a valid index can hold is about 5 KB (the
// two small codes, then 1024 lengths of at most 71 bits a run of two).
constexpr uint64_t CODE_LENGTHS_MAX_BYTES = 8192;

// Whether the block count can give this header length: 8 check bytes a
// block, the packed sizes and distances, the code lengths and the check
// value. A damaged length is refused before any of it is read or allocated.
bool header_length_fits(uint32_t header_length, uint32_t block_count, int size_bits)
{
    if (block_count == 0 || uint64_t(block_count) * 8 + 84 > header_length)
        return false;
    const uint64_t packed = (uint64_t(size_bits) * (uint64_t(block_count) + 25) + 7) / 8;
    return header_length <= 80 + uint64_t(block_count) * 8 + packed + CODE_LENGTHS_MAX_BYTES + 4;
}

// The fixed 80 bytes at the head of a compressed table: 0 when they can
// start one whose whole header fits its block count and the file, else the
// error.
int check_datacomp_head(const uint8_t* head, FILE* stream)
{
    // The banner's wording differs between compressor releases and no real
    // file is at hand to fix it, so only its line ending is required; the
    // header word and the check value below still reject foreign files.
    if (head[62] != '\r' || head[63] != '\n')
        return DC_ERR_BANNER;
    const uint32_t header_length = read_be32(head + 64);
    const int size_bits = head[70];
    if (size_bits > 16 || header_length < uint32_t(DATACOMP_HEADER_MIN))
        return DC_ERR_HEADER_SIZE;
    if (head[71] != DATACOMP_DISTANCES)
        return DC_ERR_DISTANCE_COUNT;
    if (read_be32(head + 76) != DATACOMP_HEADER_WORD)
        return DC_ERR_HEADER_WORD;
    if (!header_length_fits(header_length, read_be32(head + 72), size_bits))
        return DC_ERR_HEADER_SIZE;

    // A header longer than the file cannot be read whole: refuse it before
    // allocating what a broken length field asks for.
    const long here = std::ftell(stream);
    if (here >= 0 && std::fseek(stream, 0, SEEK_END) == 0) {
        const long file_length = std::ftell(stream);
        if (std::fseek(stream, here, SEEK_SET) != 0 || file_length < 0 ||
            uint64_t(file_length) < header_length)
            return DC_ERR_SHORT_INDEX;
    }
    return 0;
}

// The whole header (head included) into *out, its check value verified;
// 0 or the error, with nothing left allocated on an error.
int read_datacomp_header(const uint8_t* head, uint32_t header_length, FILE* stream, uint8_t** out)
{
    uint8_t* header = static_cast<uint8_t*>(std::malloc(header_length));
    if (header == nullptr)
        return DC_ERR_HEADER_MEMORY;
    std::memcpy(header, head, 80);
    int error = 0;
    if (std::fread(header + 80, 1, header_length - 80, stream) != header_length - 80)
        error = DC_ERR_SHORT_INDEX;
    else if (update_crc(0, header_length - 4, header) != read_be32(header + header_length - 4))
        error = DC_ERR_INDEX_CHECK;
    if (error) {
        std::free(header);
        return error;
    }
    *out = header;
    return 0;
}

// The block sizes, the distances and the main code that follow the offsets
// field of the header; 0 or the error.
int read_datacomp_codes(DatacompIndex* index, const uint8_t* header, uint32_t header_length,
                        int size_bits)
{
    const uint32_t block_count = uint32_t(index->block_count);
    DatacompBits bits{header + 80 + 8 * size_t(block_count), header + header_length - 4, 0};
    int64_t* offsets = index->block_offsets;
    const uint32_t full = uint32_t(1) << size_bits;
    for (uint32_t i = 0; i <= block_count; ++i) {
        const uint32_t field = take_bits(&bits, size_bits);
        offsets[i] = field ? field : full; // sizes for now
    }
    for (int i = 0; i < DATACOMP_DISTANCES; ++i)
        index->distances[i] = -int(take_bits(&bits, size_bits));
    bits.bit_position = (bits.bit_position + 7) & ~uint64_t(7);

    uint8_t lengths[DATACOMP_SYMBOLS];
    if (bits_overrun(&bits))
        return DC_ERR_CODE_LENGTHS;
    if (read_code_lengths(&bits, lengths, DATACOMP_SYMBOLS) != 0 || bits_overrun(&bits))
        return DC_ERR_CODE_LENGTHS;
    if (build_huffman_table(DATACOMP_SYMBOLS, index->decode_table, lengths, DATACOMP_TABLE_BITS) !=
        0)
        return DC_ERR_MAIN_CODE;
    return 0;
}

} // namespace

int open_datacomp_index(DatacompIndex** out, FILE* stream)
{
    if (out == nullptr)
        return DC_ERR_NO_OUTPUT;
    init_crc_table();
    *out = nullptr;

    uint8_t head[80];
    if (stream == nullptr || std::fread(head, 1, sizeof head, stream) != sizeof head)
        return DC_ERR_SHORT_HEADER;
    int error = check_datacomp_head(head, stream);
    if (error)
        return error;
    const uint32_t header_length = read_be32(head + 64);
    const int size_bits = head[70];
    const uint32_t block_count = read_be32(head + 72);
    uint8_t* header = nullptr;
    error = read_datacomp_header(head, header_length, stream, &header);
    if (error)
        return error;

    const size_t bytes = sizeof(DatacompIndex) + sizeof(int64_t) * (size_t(block_count) + 1);
    DatacompIndex* index = static_cast<DatacompIndex*>(std::malloc(bytes));
    if (index == nullptr) {
        std::free(header);
        return DC_ERR_INDEX_MEMORY;
    }
    index->block_offsets = reinterpret_cast<int64_t*>(index + 1);
    index->block_size = 1 << size_bits;
    index->block_count = int(block_count);
    error = read_datacomp_codes(index, header, header_length, size_bits);
    std::free(header);
    if (error) {
        std::free(index);
        return error;
    }

    // The sizes become offsets, the first block right behind the header.
    int64_t* offsets = index->block_offsets;
    index->last_block_size = int(offsets[block_count]);
    int64_t offset = header_length;
    for (uint32_t i = 0; i < block_count; ++i) {
        const int64_t size = offsets[i];
        offsets[i] = offset;
        offset += size;
    }
    offsets[block_count] = offset;
    *out = index;
    return 0;
}
