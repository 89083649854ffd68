"""The classes live as long as the process, whatever happens to the module's
attributes and however often its file is imported; their instances take weak
references."""

import gc
import weakref

import pytest

from helpers import class_ids, run_isolated

pytestmark = pytest.mark.memory_safety


def test_a_class_deleted_everywhere_stays_alive_and_no_other_class_passes_for_it():
    out = run_isolated(
        """
        import gc, vector_kinds, weakref
        cls = weakref.ref(VD)
        del t.VectorDouble, vector_kinds.VD, vector_kinds.KINDS, vector_kinds.CLASSES, vector_kinds.BY_CLASS, VD
        gc.collect()
        # New classes take the addresses that freed ones leave.
        refused = 0
        for i in range(3000):
            X = type("X", (), {"__slots__": ("a",)})
            try:
                t.multiply_by_scalar_double(X(), 2.0)
            except TypeError:
                refused += 1
        print(refused, list(t.multiply_by_scalar_double(cls()([1.0, 2.0]), 2.0)))
        """
    )
    assert out == "3000 [2.0, 4.0]\n"


def test_a_second_import_of_the_file_under_another_name_shares_the_classes_or_is_refused():
    out = run_isolated(
        """
        import importlib, os, pickle, shutil, sys, tempfile
        # The same file as the module of a package "again": a link to it, which
        # the loader opens as the library already loaded.
        folder = tempfile.mkdtemp()
        os.mkdir(os.path.join(folder, "again"))
        open(os.path.join(folder, "again", "__init__.py"), "w").close()
        os.symlink(t.__file__, os.path.join(folder, "again", os.path.basename(t.__file__)))
        sys.path.insert(0, folder)
        try:
            again = importlib.import_module("again.tamrix_pybind")
        except ImportError as error:
            print("refused:", error)
        else:
            v, w = VD([1.0, 2.0]), again.VectorDouble([1.0, 2.0])
            print(again.VectorDouble is VD, again.VectorInt is VI, v == w,
                  list(again.multiply_by_scalar_double(v, 2.0)), list(t.multiply_by_scalar_double(w, 2.0)),
                  pickle.loads(pickle.dumps(w)) == v)
        print(list(t.multiply_by_scalar_double(VD([1.0]), 3.0)))
        shutil.rmtree(folder)
        """
    )
    # Built with pybind11 3 the second import shares the classes; with pybind11 2,
    # whose module definition cannot be filled twice, it is refused.
    assert out in ("True True True [2.0, 4.0] [2.0, 4.0] True\n[3.0]\n",
                   "refused: tamrix_pybind is already imported in this process; import it by that name, not "
                   "again under another\n[3.0]\n")


@class_ids
def test_instances_and_subclass_instances_take_weak_references(cls):
    class Sub(cls):
        pass

    for make in (cls, Sub):
        v = make([1, 2])
        called = []
        ref = weakref.ref(v, called.append)
        assert ref() is v and weakref.proxy(v)[1] == 2
        del v
        gc.collect()
        assert ref() is None and called == [ref]
