// The gate of the vector classes against Python code, in an embedded
// interpreter: while a member holds the items (a pin) or a view is alive, no
// change of size gets through, whatever Python code runs meanwhile.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include "vector_class.h"

namespace py = pybind11;
using tamrix::binding::Gate;
using tamrix::binding::Incoming;
using tamrix::binding::Locked;
using tamrix::binding::UnpackedSlice;
using tamrix::binding::Items;
using tamrix::binding::PythonError;
using tamrix::binding::Reading;
using tamrix::binding::Unlocked;

namespace {

class GateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static py::module_::module_def def{};
        module_ = new py::module_(py::module_::create_extension_module("vectors", nullptr, &def));
        try {
            tamrix::binding::add_vector_classes(module_->ptr());
        } catch (const PythonError&) {
            throw py::error_already_set();
        }
    }

    void SetUp() override {
        scope_ = py::dict();
        scope_["VD"] = module_->attr("VectorDouble");
        py::exec("v = VD([1.0, 2.0, 3.0])", scope_);
        v_ = scope_["v"];
    }

    // Runs `code` with `v` in scope; returns the name of the exception it raised
    // ("" if none).
    std::string run(const char* code) {
        try {
            py::exec(code, scope_);
            return "";
        } catch (py::error_already_set& error) {
            return py::str(error.type().attr("__name__")).cast<std::string>();
        }
    }

    // The name of the Python exception that `change` raised through the gate
    // ("" if none).
    static std::string refusal(const std::function<void()>& change) {
        try {
            change();
            return "";
        } catch (const PythonError&) {
            py::error_already_set error;
            return py::str(error.type().attr("__name__")).cast<std::string>();
        }
    }

    std::vector<double> values() const {
        const Locked<double> items(v_.ptr());
        return {items.begin(), items.end()};
    }

    static inline py::module_* module_ = nullptr;
    py::dict scope_;
    py::object v_;
};

// Every change of the storage the gate offers (of the size, or of where the
// items live: a shrink keeps the size), applied to a vector of three items.
const std::vector<std::pair<const char*, std::function<void(PyObject*)>>> kChanges = {
    {"append", [](PyObject* v) { Gate<double>::append(v, 4.0); }},
    {"insert", [](PyObject* v) { Gate<double>::insert(v, 0, 4.0); }},
    {"pop", [](PyObject* v) { Gate<double>::pop(v, -1); }},
    {"erase_at", [](PyObject* v) { Gate<double>::erase_at(v, -1); }},
    {"erase_slice", [](PyObject* v) { Gate<double>::erase_slice(v, UnpackedSlice{0, 3, 2}); }},
    {"assign_slice", [](PyObject* v) {
         Incoming<double> items{{7.0, 8.0}};
         Gate<double>::assign_slice(v, UnpackedSlice{1, 2, 1}, items);
     }},
    {"extend", [](PyObject* v) {
         Incoming<double> items{{7.0}};
         Gate<double>::extend(v, items);
     }},
    {"resize", [](PyObject* v) { Gate<double>::resize(v, 1000, 0.5); }},
    {"reserve", [](PyObject* v) { Gate<double>::reserve(v, 1 << 20); }},
    {"shrink", [](PyObject* v) { Gate<double>::shrink(v); }},
    {"clear", [](PyObject* v) { Gate<double>::clear(v); }},
};

TEST_F(GateTest, PinnedItemsRefuseEveryChangeAndStayInPlace) {
    for (const auto& [name, change] : kChanges) {
        SCOPED_TRACE(name);
        const Items<double> items = Gate<double>::open(v_.ptr());
        const double* before = items.data();
        EXPECT_EQ(refusal([&] { change(v_.ptr()); }), "BufferError");
        EXPECT_EQ(Gate<double>::open(v_.ptr()).data(), before);
        EXPECT_EQ(values(), (std::vector<double>{1.0, 2.0, 3.0}));
    }
}

TEST_F(GateTest, PythonCodeRunWhileItemsArePinnedCannotResize) {
    const Items<double> items = Gate<double>::open(v_.ptr());
    EXPECT_EQ(run("v.append(4.0)"), "BufferError");
    EXPECT_EQ(run("v.extend(range(1000))"), "BufferError");
    EXPECT_EQ(run("del v[:]"), "BufferError");
    EXPECT_EQ(run("v[0] = 9.0"), "");  // items may change, their number not
    EXPECT_EQ(items[0], 9.0);
}

TEST_F(GateTest, AViewTakenByPythonCodeHoldsTheStorageAfterThePinIsGone) {
    {
        const Items<double> items = Gate<double>::open(v_.ptr());
        EXPECT_EQ(run("m = memoryview(v)"), "");
    }
    for (const auto& [name, change] : kChanges) {
        SCOPED_TRACE(name);
        EXPECT_EQ(refusal([&] { change(v_.ptr()); }), "BufferError");
    }
    EXPECT_EQ(run("assert m.tolist() == [1.0, 2.0, 3.0]"), "");
    EXPECT_EQ(run("m.release()"), "");
    EXPECT_EQ(refusal([&] { Gate<double>::append(v_.ptr(), 4.0); }), "");
    EXPECT_EQ(values(), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

TEST_F(GateTest, ChangesAreCheckedWhenTheStorageMovesNotWhenTheMemberStarts) {
    // A resize(n, fill) whose fill's conversion takes a view: the conversion runs
    // first, the check at the change.
    EXPECT_EQ(run("class Fill:\n"
                  "    def __float__(self):\n"
                  "        global m\n"
                  "        m = memoryview(v)\n"
                  "        return 0.5\n"),
              "");
    double fill = 0;
    ASSERT_EQ(tamrix::binding::to_item(py::object(scope_["Fill"]()).ptr(), &fill),
              tamrix::binding::Conversion::done);
    EXPECT_EQ(refusal([&] { Gate<double>::resize(v_.ptr(), 1000, fill); }), "BufferError");
    EXPECT_EQ(run("assert m.tolist() == [1.0, 2.0, 3.0]"), "");
}

TEST_F(GateTest, ASortWithAKeyThatGrowsTheVectorIsRefusedAndLeavesItWhole) {
    // A sort(key=...) as the gate admits it: the items pinned while the key runs.
    EXPECT_EQ(run("def key(x):\n    v.extend([0.0] * 10000)\n    return -x\n"), "");
    py::object key = scope_["key"];
    std::string raised;
    {
        const Items<double> items = Gate<double>::open(v_.ptr());
        try {
            for (double& item : items) item = key(item).cast<double>();
        } catch (py::error_already_set& error) {
            raised = py::str(error.type().attr("__name__")).cast<std::string>();
        }
    }
    EXPECT_EQ(raised, "BufferError");
    EXPECT_EQ(values(), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_F(GateTest, AVectorReadWithoutTheLockRefusesChangesFromAnotherThread) {
    // A module function's argument: pinned, read while other threads run.
    std::vector<std::string> refusals;
    {
        const Reading<double> reading(v_.ptr());
        const Unlocked unlocked(true);
        std::thread other([&] {
            const py::gil_scoped_acquire lock;
            for (const auto& [name, change] : kChanges) refusals.push_back(refusal([&] { change(v_.ptr()); }));
        });
        other.join();
        EXPECT_EQ(reading.get(), (std::vector<double>{1.0, 2.0, 3.0}));
    }
    EXPECT_EQ(refusals, std::vector<std::string>(kChanges.size(), "BufferError"));
    EXPECT_EQ(refusal([&] { Gate<double>::append(v_.ptr(), 4.0); }), "");
    EXPECT_EQ(values(), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

TEST_F(GateTest, AnInstanceWhoseInitNeverRanIsRefusedByEveryChange) {
    py::object raw = scope_["VD"].attr("__new__")(scope_["VD"]);
    for (const auto& [name, change] : kChanges) {
        SCOPED_TRACE(name);
        EXPECT_EQ(refusal([&] { change(raw.ptr()); }), "TypeError");
    }
    EXPECT_EQ(refusal([&] { Gate<double>::open(raw.ptr()); }), "TypeError");
    EXPECT_EQ(refusal([&] { Reading<double>{raw.ptr()}; }), "TypeError");
}

TEST_F(GateTest, AShrinkMovesTheItemsAtTheSameSizeAndIsRefusedUnderAView) {
    Gate<double>::reserve(v_.ptr(), 100);  // room beyond the three items
    const auto [before, capacity] = Gate<double>::block(v_.ptr());
    ASSERT_EQ(capacity, 100u);
    EXPECT_EQ(run("m = memoryview(v)"), "");
    EXPECT_EQ(refusal([&] { Gate<double>::shrink(v_.ptr()); }), "BufferError");
    EXPECT_EQ(Gate<double>::block(v_.ptr()).first, before);
    EXPECT_EQ(run("m.release()"), "");
    Gate<double>::shrink(v_.ptr());
    const auto [after, shrunk] = Gate<double>::block(v_.ptr());
    EXPECT_NE(after, before);
    EXPECT_EQ(shrunk, 3u);
    EXPECT_EQ(values(), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_F(GateTest, PositionsOutsideTheVectorAreRefused) {
    EXPECT_EQ(refusal([&] { Gate<double>::insert(v_.ptr(), 4, 1.0); }), "IndexError");
    EXPECT_EQ(refusal([&] { Gate<double>::insert(v_.ptr(), -4, 1.0); }), "IndexError");
    EXPECT_EQ(refusal([&] { Gate<double>::pop(v_.ptr(), 3); }), "IndexError");
    EXPECT_EQ(refusal([&] { Gate<double>::pop(v_.ptr(), -4); }), "IndexError");
    EXPECT_EQ(refusal([&] { Gate<double>::erase_at(v_.ptr(), 3); }), "IndexError");
    EXPECT_EQ(values(), (std::vector<double>{1.0, 2.0, 3.0}));
}

}  // namespace

// The embedded interpreter keeps objects until the process ends: under
// AddressSanitizer they would be reported as leaks at exit, also when the tests
// are only listed.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    py::scoped_interpreter interpreter;
    return RUN_ALL_TESTS();
}
