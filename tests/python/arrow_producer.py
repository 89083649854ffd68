"""An Arrow producer made by hand with ctypes: the structs of the C data and stream
interfaces filled with whatever numbers a test gives (valid or not), handed over
in PyCapsules, with every release counted. No Arrow library is involved."""

import ctypes


class ArrowSchema(ctypes.Structure):
    pass


ArrowSchema._fields_ = [("format", ctypes.c_char_p), ("name", ctypes.c_char_p), ("metadata", ctypes.c_char_p),
                        ("flags", ctypes.c_int64), ("n_children", ctypes.c_int64), ("children", ctypes.c_void_p),
                        ("dictionary", ctypes.c_void_p), ("release", ctypes.c_void_p),
                        ("private_data", ctypes.c_void_p)]


class ArrowArray(ctypes.Structure):
    _fields_ = [("length", ctypes.c_int64), ("null_count", ctypes.c_int64), ("offset", ctypes.c_int64),
                ("n_buffers", ctypes.c_int64), ("n_children", ctypes.c_int64), ("buffers", ctypes.c_void_p),
                ("children", ctypes.c_void_p), ("dictionary", ctypes.c_void_p), ("release", ctypes.c_void_p),
                ("private_data", ctypes.c_void_p)]


class ArrowArrayStream(ctypes.Structure):
    _fields_ = [("get_schema", ctypes.c_void_p), ("get_next", ctypes.c_void_p), ("get_last_error", ctypes.c_void_p),
                ("release", ctypes.c_void_p), ("private_data", ctypes.c_void_p)]


RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
GET_SCHEMA = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ArrowSchema))
GET_NEXT = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ArrowArray))
LAST_ERROR = ctypes.CFUNCTYPE(ctypes.c_char_p, ctypes.c_void_p)

capsule_new = ctypes.pythonapi.PyCapsule_New
capsule_new.restype, capsule_new.argtypes = ctypes.py_object, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]


class Chunk:
    """One array's numbers: the struct's fields as given, with a data buffer of
    `items` float64 values and, if `validity` is given, a bitmap of those bytes."""

    def __init__(self, length, offset=0, null_count=0, n_buffers=2, n_children=0, items=(), validity=None,
                 dictionary=False):
        self.fields = dict(length=length, offset=offset, null_count=null_count, n_buffers=n_buffers,
                           n_children=n_children)
        self.data = (ctypes.c_double * max(len(items), 1))(*items)
        self.bitmap = None if validity is None else (ctypes.c_uint8 * max(len(validity), 1))(*validity)
        self.buffers = (ctypes.c_void_p * 3)(None if self.bitmap is None else ctypes.addressof(self.bitmap),
                                              ctypes.addressof(self.data), None)
        self.dictionary = ArrowArray() if dictionary else None


class Producer:
    """What both kinds of producer share: float64 arrays ("g", or `format`) of
    `chunks`; `released` counts the release calls of every struct it made, `made`
    the structs."""

    def __init__(self, *chunks, format=b"g"):
        self.chunks, self.format = chunks, format
        self.made = self.released = 0
        self.kept = []  # every struct and callback, alive as long as the producer

    def _release(self, struct_type):
        def release(address):
            struct = struct_type.from_address(address)
            if struct.release is None:
                raise AssertionError("a struct released twice")
            struct.release = None
            self.released += 1
        callback = RELEASE(release)
        self.kept.append(callback)
        return ctypes.cast(callback, ctypes.c_void_p).value

    def _schema_into(self, schema):
        schema.format, schema.name, schema.flags = self.format, b"", 0
        schema.release = self._release(ArrowSchema)
        self.made += 1

    def _array_into(self, array, chunk):
        for name, value in chunk.fields.items():
            setattr(array, name, value)
        array.buffers = ctypes.addressof(chunk.buffers)
        array.dictionary = None if chunk.dictionary is None else ctypes.addressof(chunk.dictionary)
        array.release = self._release(ArrowArray)
        self.made += 1

    def _capsule(self, struct, name):
        # No destructor: a capsule destructor runs while an exception may be on its
        # way, where a ctypes callback cannot run. A consumer takes the struct out
        # of the capsule, and `released` shows that it did, and released it.
        self.kept.append(struct)
        return capsule_new(ctypes.addressof(struct), name, None)


class ArrayProducer(Producer):
    """Its one chunk as an array pair, through __arrow_c_array__."""

    def __arrow_c_array__(self, requested_schema=None):
        schema, array = ArrowSchema(), ArrowArray()
        self._schema_into(schema)
        self._array_into(array, self.chunks[0])
        return self._capsule(schema, b"arrow_schema"), self._capsule(array, b"arrow_array")



class StreamProducer(Producer):
    """Its chunks as a stream, through __arrow_c_stream__."""

    def __arrow_c_stream__(self, requested_schema=None):
        stream, pending = ArrowArrayStream(), list(self.chunks)

        def get_schema(_, out):
            self._schema_into(out.contents)
            return 0

        def get_next(_, out):
            if pending:
                self._array_into(out.contents, pending.pop(0))
            else:
                out.contents.release = None  # the end of the stream
            return 0

        callbacks = [GET_SCHEMA(get_schema), GET_NEXT(get_next), LAST_ERROR(lambda _: b"")]
        self.kept += callbacks
        stream.get_schema, stream.get_next, stream.get_last_error = (ctypes.cast(c, ctypes.c_void_p).value
                                                                      for c in callbacks)
        stream.release = self._release(ArrowArrayStream)
        self.made += 1
        return self._capsule(stream, b"arrow_array_stream")
