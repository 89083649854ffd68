// The Arrow importer against structs made from the fuzzer's bytes: a format, an
// array pair or a stream of chunks, and for each chunk its length, offset, null
// count, buffer and child counts, bitmap and dictionary. The buffers are as long
// as the chunk's offset and length say where those hold and are small (64 KiB),
// absent where they are larger, and one byte where they do not hold: whatever
// the numbers, the importer reads only within them or refuses. Every struct is
// released exactly once, and a vector that refuses stays as it was.
//
// Runs in an embedded interpreter with the vector classes (no module import);
// the producer is a small Python class that hands over PyCapsules of the structs.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "arrow_c.h"
#include "embedded_vectors.h"

namespace {

// The bytes of the input, read front to back; zeros once they run out.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A number that reaches the edges easily: small ones, their negatives, the
    // extremes and their neighbours, powers of two, or any 64 bits.
    std::int64_t number() {
        const std::uint8_t kind = byte();
        const std::int64_t small = byte();
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        switch (kind % 8) {
            case 0: return small;
            case 1: return -small;
            case 2: return kMax - small;
            case 3: return std::int64_t{1} << (small % 63);
            case 4: return std::numeric_limits<std::int64_t>::min() + small;
            case 5: return -1;
            case 6: return 0;
            default: {
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
                return static_cast<std::int64_t>(bits);
            }
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// (format, bits per item)
constexpr struct {
    const char* format;
    int bits;
} kFormats[] = {{"g", 64}, {"f", 32}, {"e", 16}, {"l", 64}, {"L", 64}, {"i", 32}, {"I", 32}, {"s", 16},
                {"S", 16}, {"c", 8},  {"C", 8},  {"b", 1},  {"u", 32}, {"+s", 0}, {"", 0},   {"gg", 64}};

int made = 0;
int released = 0;

void release_schema(ArrowSchema* schema) {
    FUZZ_CHECK(schema->release != nullptr);
    schema->release = nullptr;
    ++released;
}

void release_array(ArrowArray* array) {
    FUZZ_CHECK(array->release != nullptr);
    array->release = nullptr;
    ++released;
}

struct Chunk {
    ArrowArray array{};
    std::vector<unsigned char> validity, data;
    const void* buffers[4] = {};
    ArrowArray dictionary{};
};

struct Input {
    const char* format = "";
    bool schema_dictionary = false;
    std::int64_t schema_children = 0;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::size_t next = 0;
    ArrowSchema dictionary_schema{};
};

void fill_schema(Input* input, ArrowSchema* schema) {
    *schema = ArrowSchema{};
    schema->format = input->format;
    schema->name = "";
    schema->n_children = input->schema_children;
    schema->dictionary = input->schema_dictionary ? &input->dictionary_schema : nullptr;
    schema->release = &release_schema;
    ++made;
}

void fill_array(Chunk* chunk, ArrowArray* out) {
    *out = chunk->array;
    out->release = &release_array;
    ++made;
}

int stream_schema(ArrowArrayStream* stream, ArrowSchema* out) {
    fill_schema(static_cast<Input*>(stream->private_data), out);
    return 0;
}

int stream_next(ArrowArrayStream* stream, ArrowArray* out) {
    auto* input = static_cast<Input*>(stream->private_data);
    if (input->next == input->chunks.size()) {
        *out = ArrowArray{};
        return 0;
    }
    fill_array(input->chunks[input->next++].get(), out);
    return 0;
}

const char* stream_error(ArrowArrayStream*) { return nullptr; }

void release_stream(ArrowArrayStream* stream) {
    FUZZ_CHECK(stream->release != nullptr);
    stream->release = nullptr;
    ++released;
}

// A capsule that releases its struct if nobody took it (C: it may run while an
// exception is on its way).
template <typename Struct>
void release_left(PyObject* capsule) {
    auto* content = static_cast<Struct*>(PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule)));
    if (content != nullptr && content->release != nullptr) content->release(content);
}

// A chunk's fields from the bytes, and buffers as long as they say.
std::unique_ptr<Chunk> read_chunk(Reader& reader, int bits) {
    auto chunk = std::make_unique<Chunk>();
    ArrowArray& array = chunk->array;
    array.length = reader.number();
    array.offset = reader.number();
    array.null_count = reader.number();
    const std::uint8_t shape = reader.byte();
    array.n_buffers = shape % 4;
    array.n_children = (shape >> 2) % 4 == 3 ? 1 : 0;
    const bool with_validity = (shape >> 4) & 1;
    const bool with_data = ((shape >> 5) & 1) == 0;
    if ((shape >> 6) == 3) array.dictionary = &chunk->dictionary;
    const std::uint8_t pattern = reader.byte();
    constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
    const bool holds = array.length >= 0 && array.offset >= 0 && array.offset <= kLast - array.length;
    const std::int64_t end = holds ? array.offset + array.length : 0;
    const bool small = holds && end <= (std::int64_t{1} << 16);
    const std::size_t data_bytes = small ? static_cast<std::size_t>((end * std::max(bits, 8) + 7) / 8) : 1;
    const std::size_t bitmap_bytes = small ? static_cast<std::size_t>((end + 7) / 8) : 1;
    if (with_data && (small || !holds)) chunk->data.assign(std::max<std::size_t>(data_bytes, 1), pattern);
    if (with_validity && (small || !holds)) chunk->validity.assign(std::max<std::size_t>(bitmap_bytes, 1), pattern | 1);
    chunk->buffers[0] = chunk->validity.empty() ? nullptr : chunk->validity.data();
    chunk->buffers[1] = chunk->data.empty() ? nullptr : chunk->data.data();
    chunk->buffers[2] = chunk->data.empty() ? nullptr : chunk->data.data();
    array.buffers = chunk->buffers;
    return chunk;
}

}  // namespace

const char* const fuzz::kSetup =
    "class ArrayProducer:\n"
    "    def __init__(self, pair): self.pair = pair\n"
    "    def __arrow_c_array__(self, requested_schema=None): return self.pair\n"
    "class StreamProducer:\n"
    "    def __init__(self, capsule): self.capsule = capsule\n"
    "    def __arrow_c_stream__(self, requested_schema=None): return self.capsule\n";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    const std::uint8_t kind = reader.byte();
    PyObject* cls = fuzz::vector_class(kind);
    PyObject* array_producer = fuzz::scope_item("ArrayProducer");
    PyObject* stream_producer = fuzz::scope_item("StreamProducer");
    const auto& format = kFormats[reader.byte() % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const std::uint8_t flags = reader.byte();
    const bool stream = flags & 1;
    Input input;
    input.format = format.format;
    input.schema_dictionary = (flags >> 1) % 8 == 7;
    input.schema_children = (flags >> 4) % 8 == 7 ? 1 : 0;
    const int chunks = stream ? reader.byte() % 5 : 1;
    for (int i = 0; i < chunks; ++i) input.chunks.push_back(read_chunk(reader, format.bits));
    // Lengths that hold and add up to more than 256 MiB of items, but not beyond
    // what a vector can hold, would have the importer reserve that much: a
    // MemoryError in a plain build, where AddressSanitizer stops the process
    // (its operator new cannot fail softly). Those inputs are left out.
    using Wide = unsigned __int128;
    Wide total = 0;
    for (const auto& chunk : input.chunks) {
        const ArrowArray& array = chunk->array;
        constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
        if (array.length > 0 && array.offset >= 0 && array.offset <= kLast - array.length) {
            total += static_cast<Wide>(array.length);
        }
    }
    const Wide item_size = fuzz::item_size(kind);
    if (total * item_size > (Wide{1} << 28) &&
        total <= static_cast<Wide>(std::numeric_limits<std::ptrdiff_t>::max()) / item_size) {
        return 0;
    }

    made = released = 0;
    PyObject* vector = PyObject_CallFunction(cls, "([i])", 7);
    FUZZ_CHECK(vector != nullptr);
    PyObject* producer = nullptr;
    ArrowSchema schema{};
    ArrowArray array{};
    ArrowArrayStream arrow_stream{};
    if (stream) {
        arrow_stream = ArrowArrayStream{&stream_schema, &stream_next, &stream_error, &release_stream, &input};
        ++made;
        PyObject* capsule = PyCapsule_New(&arrow_stream, "arrow_array_stream", &release_left<ArrowArrayStream>);
        producer = PyObject_CallFunctionObjArgs(stream_producer, capsule, nullptr);
        Py_DECREF(capsule);
    } else {
        fill_schema(&input, &schema);
        fill_array(input.chunks[0].get(), &array);
        PyObject* pair = Py_BuildValue("(NN)", PyCapsule_New(&schema, "arrow_schema", &release_left<ArrowSchema>),
                                       PyCapsule_New(&array, "arrow_array", &release_left<ArrowArray>));
        producer = PyObject_CallFunctionObjArgs(array_producer, pair, nullptr);
        Py_DECREF(pair);
    }
    FUZZ_CHECK(producer != nullptr);
    PyObject* result = PyObject_CallMethod(vector, "extend", "(O)", producer);
    if (result == nullptr) {
        FUZZ_CHECK(fuzz::refused_cleanly());
        FUZZ_CHECK(PyObject_Size(vector) == 1);  // (a refusal leaves the vector as it was)
    }
    Py_XDECREF(result);
    Py_DECREF(producer);  // (the capsules go with it)
    Py_DECREF(vector);
    FUZZ_CHECK(released == made);
    return 0;
}
