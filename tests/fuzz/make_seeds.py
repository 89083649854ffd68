"""Writes the seed corpora of the importers' fuzz targets: tests/fuzz/corpus/arrow
(fuzz_arrow_import), state (fuzz_vector_state) and buffer (fuzz_buffer_import),
one input per case that the importer must refuse or take, in the byte layout
that each target reads.

    python tests/fuzz/make_seeds.py
"""

import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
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


ARROW = {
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



def state(cls, fmt, items, shape=0):
    """fuzz_vector_state: the class, the state's shape, the format's length and bytes, the items."""
    return bytes([CLASSES[cls], shape, len(fmt)]) + fmt + items


STATE = {
    "doubles": state("VectorDouble", b"<d", b"\0" * 15 + b"\x40"),
    "ints_big_endian": state("VectorInt", b">i", b"\0\0\0\x01\0\0\0\x02"),
    "other_format": state("VectorInt", b"<d", b"\0" * 8),
    "ragged_items": state("VectorULongInt", b"<Q", b"\0" * 9),
    "format_as_bytes": state("VectorDouble", b"<d", b"\0" * 8, shape=1),
    "with_attributes": state("VectorDouble", b"<d", b"\0" * 8, shape=4),
    "a_list": state("VectorDouble", b"<d", b"", shape=8),
    "not_utf8": state("VectorInt", b"\xff<i", b""),
}


def buffer(cls, fmt, item_size, shape, steps, strided=True, raw=False, fill=0x3F):
    """fuzz_buffer_import: the class, how (raw format bytes, strides or none), the
    format, the item size, the dimensions, their lengths, their steps (last first)."""
    how = (1 if raw else 0) | (0 if strided else 2)
    return bytes([CLASSES[cls], how, fmt, item_size, len(shape)] + list(shape) +
                 [step + 3 for step in reversed(steps)] + [fill])


DOUBLE, LITTLE_HALF, BYTES = 0, 9, 34
BUFFER = {
    "doubles": buffer("VectorDouble", DOUBLE, 8, [4], [1]),
    "reversed": buffer("VectorDouble", DOUBLE, 8, [4], [-1]),
    "every_other": buffer("VectorInt", 14, 4, [5], [2]),
    "zero_stride": buffer("VectorULongInt", 12, 8, [3], [0]),
    "matrix": buffer("VectorDouble", DOUBLE, 8, [2, 3], [1, 1]),
    "scalar": buffer("VectorDouble", DOUBLE, 8, [], []),
    "item_size_disagrees": buffer("VectorDouble", DOUBLE, 3, [4], [1]),
    "halves": buffer("VectorDouble", LITTLE_HALF, 2, [3], [1]),
    "bytes_strings": buffer("VectorInt", BYTES, 1, [3], [1]),
    "no_strides": buffer("VectorInt", 14, 4, [6], [1], strided=False),
    "empty": buffer("VectorInt", 14, 4, [0], [1]),
}

if __name__ == "__main__":
    for folder, seeds in (("arrow", ARROW), ("state", STATE), ("buffer", BUFFER)):
        (CORPUS / folder).mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (CORPUS / folder / name).write_bytes(data)
        print(f"{len(seeds)} seeds in {CORPUS / folder}")
