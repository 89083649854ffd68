"""Writes the seed corpus of fuzz_arrow_import (tests/fuzz/corpus/arrow): one input
per case the importer must refuse or take, in the byte layout that the target
reads (see its Reader and read_chunk).

    python tests/fuzz/make_arrow_seeds.py
"""

import pathlib
import struct

FOLDER = pathlib.Path(__file__).resolve().parent / "corpus" / "arrow"
FORMATS = ["g", "f", "e", "l", "L", "i", "I", "s", "S", "c", "C", "b", "u", "+s", "", "gg"]
CLASSES = {"VectorDouble": 0, "VectorInt": 1, "VectorULongInt": 2}
MAX = 2**63 - 1


def number(value):
    """The target's number(): small values, their negatives, the top and powers of two
    in two bytes, anything else in ten."""
    if 0 <= value < 256:
        return bytes([0, value])
    if -256 < value < 0:
        return bytes([1, -value])
    if 0 <= MAX - value < 256:
        return bytes([2, MAX - value])
    if value > 0 and value & (value - 1) == 0:
        return bytes([3, value.bit_length() - 1])
    return bytes([7, 0]) + struct.pack(">q", value)


def chunk(length, offset=0, null_count=0, buffers=2, children=0, validity=True, data=True, dictionary=False,
          pattern=0x40):
    shape = buffers | (3 << 2 if children else 0) | (16 if validity else 0) | \
        (0 if data else 32) | (0xC0 if dictionary else 0)
    return number(length) + number(offset) + number(null_count) + bytes([shape, pattern])


def seed(cls, fmt, *chunks, stream=False, schema_dictionary=False):
    flags = (1 if stream else 0) | (7 << 1 if schema_dictionary else 0)
    head = bytes([CLASSES[cls], FORMATS.index(fmt), flags])
    return head + (bytes([len(chunks)]) if stream else b"") + b"".join(chunks)


SEEDS = {
    "valid_doubles": seed("VectorDouble", "g", chunk(3)),
    "valid_offset_bitmap": seed("VectorDouble", "g", chunk(3, offset=5, null_count=-1, pattern=0xFF)),
    "valid_stream": seed("VectorInt", "i", chunk(2), chunk(0), chunk(4, offset=1), stream=True),
    "null_in_stream": seed("VectorInt", "l", chunk(2), chunk(3, null_count=-1, pattern=0x02), stream=True),
    "bools": seed("VectorULongInt", "b", chunk(9, offset=3)),
    "floats_into_ints": seed("VectorInt", "f", chunk(2)),
    "offset_beyond_int64": seed("VectorDouble", "g", chunk(2, offset=MAX, null_count=-1)),
    "offset_bytes_wrap": seed("VectorDouble", "g", chunk(1, offset=2**61)),
    "stream_total_wraps": seed("VectorDouble", "g", *[chunk(2**59, data=False, validity=False)] * 4,
                               chunk(2), stream=True),
    "null_count_without_bitmap": seed("VectorDouble", "g", chunk(1, null_count=1, validity=False)),
    "null_count_beyond_length": seed("VectorDouble", "g", chunk(1, null_count=5)),
    "negative_length": seed("VectorDouble", "g", chunk(-1)),
    "negative_offset": seed("VectorDouble", "g", chunk(1, offset=-3)),
    "no_buffers": seed("VectorDouble", "g", chunk(1, buffers=0)),
    "one_buffer": seed("VectorDouble", "g", chunk(1, buffers=1)),
    "three_buffers": seed("VectorDouble", "g", chunk(1, buffers=3)),
    "a_child": seed("VectorDouble", "g", chunk(1, children=1)),
    "a_dictionary": seed("VectorDouble", "g", chunk(1, dictionary=True)),
    "dictionary_encoded": seed("VectorDouble", "g", chunk(1), schema_dictionary=True),
    "strings": seed("VectorDouble", "u", chunk(1)),
    "no_data": seed("VectorDouble", "g", chunk(4, data=False)),
    "huge_valid_length": seed("VectorDouble", "g", chunk(2**40, data=False, validity=False)),
}

if __name__ == "__main__":
    FOLDER.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (FOLDER / name).write_bytes(data)
    print(f"{len(SEEDS)} seeds in {FOLDER}")
