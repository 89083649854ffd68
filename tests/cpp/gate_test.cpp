// The gate of the vector classes against Python code, in an embedded
// interpreter: while an operation holds the items (a pin) or a view is alive, no
// change of size gets through, whatever Python code runs meanwhile; a change
// made through the gate sees the vector as it is when it is made.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include "vector_class.h"

namespace py = pybind11;
using tamrix::binding::change;
using tamrix::binding::Gate;
using tamrix::binding::Locked;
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

    // The name of the Python exception that `attempt` raised through the gate
    // ("" if none).
    static std::string refusal(const std::function<void()>& attempt) {
        try {
            attempt();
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

using Vector = tamrix::binding::ItemArray<double>;
using Values = std::vector<double>;
using Edit = std::function<void(Vector&)>;

// Changes of a vector of three items: of its size, or of where its items live
// (a move to another block keeps the size).
const std::vector<std::pair<const char*, Edit>> kChanges = {
    {"append", [](Vector& v) { v.push_back(4.0); }},
    {"insert", [](Vector& v) { v.insert(0, 4.0); }},
    {"erase", [](Vector& v) { v.erase(0, 1); }},
    {"splice", [](Vector& v) {
         const double items[] = {7.0, 8.0};
         tamrix::binding::splice(v, 1, 2, items, 2);
     }},
    {"grow", [](Vector& v) { tamrix::binding::grow(v, 1 << 20); }},
    {"move", [](Vector& v) {
         Vector moved(v.begin(), v.end());
         v.swap(moved);
     }},
    {"clear", [](Vector& v) { v.clear(); }},
};

// `edit` made as an operation makes it: one step, the change through the gate.
void apply(PyObject* vector, const Edit& edit) {
    Locked<double> items(vector);
    change(items, edit);
}

TEST_F(GateTest, AChangeIsRefusedWhileAnotherHolderReadsTheItemsAndLeavesThemInPlace) {
    for (const auto& [name, entry] : kChanges) {
        const Edit& edit = entry;  // (a lambda captures a variable, not a binding)
        SCOPED_TRACE(name);
        const double* before = Gate<double>::block(v_.ptr()).first;
        {
            const Reading<double> reading(v_.ptr());
            EXPECT_EQ(refusal([&] { apply(v_.ptr(), edit); }), "BufferError");
        }
        EXPECT_EQ(Gate<double>::block(v_.ptr()).first, before);
        EXPECT_EQ(values(), (Values{1.0, 2.0, 3.0}));
    }
}

TEST_F(GateTest, PythonCodeRunInsideAnOperationCannotResizeButMayWriteItems) {
    const Locked<double> items(v_.ptr());
    EXPECT_EQ(run("v.append(4.0)"), "BufferError");
    EXPECT_EQ(run("v.extend(range(1000))"), "BufferError");
    EXPECT_EQ(run("del v[:]"), "BufferError");
    EXPECT_EQ(run("v[0] = 9.0"), "");  // items may change, their number not
    EXPECT_EQ(items[0], 9.0);
    EXPECT_EQ(items.size(), 3u);
}

TEST_F(GateTest, AChangeAfterPythonCodeIsCheckedWhenItIsMadeAndTheViewFollowsIt) {
    Locked<double> items(v_.ptr());
    EXPECT_EQ(run("m = memoryview(v)"), "");  // Python code that the operation runs
    EXPECT_EQ(refusal([&] { change(items, [](Vector& v) { v.push_back(4.0); }); }), "BufferError");
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(run("assert m.tolist() == [1.0, 2.0, 3.0]"), "");
    EXPECT_EQ(run("m.release()"), "");
    change(items, [](Vector& v) {
        tamrix::binding::grow(v, 1000);
        v.push_back(4.0);
    });
    // The items moved: the operation's view is of them as they are now, pinned again.
    EXPECT_EQ(items.size(), 4u);
    EXPECT_EQ(items.data(), Gate<double>::block(v_.ptr()).first);
    EXPECT_EQ(items[3], 4.0);
    EXPECT_EQ(run("v.append(5.0)"), "BufferError");
}

TEST_F(GateTest, AViewTakenByPythonCodeHoldsTheStorageAfterTheOperation) {
    {
        const Locked<double> items(v_.ptr());
        EXPECT_EQ(run("m = memoryview(v)"), "");
    }
    for (const auto& [name, entry] : kChanges) {
        const Edit& edit = entry;  // (a lambda captures a variable, not a binding)
        SCOPED_TRACE(name);
        EXPECT_EQ(refusal([&] { apply(v_.ptr(), edit); }), "BufferError");
    }
    EXPECT_EQ(run("assert m.tolist() == [1.0, 2.0, 3.0]"), "");
    EXPECT_EQ(run("m.release()"), "");
    EXPECT_EQ(refusal([&] { apply(v_.ptr(), kChanges[0].second); }), "");
    EXPECT_EQ(values(), (Values{1.0, 2.0, 3.0, 4.0}));
}

TEST_F(GateTest, ASortWithAKeyThatGrowsTheVectorIsRefusedAndLeavesItWhole) {
    // A sort(key=...) as the gate admits it: the items pinned while the key runs.
    EXPECT_EQ(run("def key(x):\n    v.extend([0.0] * 10000)\n    return -x\n"), "");
    py::object key = scope_["key"];
    std::string raised;
    {
        const Locked<double> items(v_.ptr());
        try {
            for (double& item : items) item = key(item).cast<double>();
        } catch (py::error_already_set& error) {
            raised = py::str(error.type().attr("__name__")).cast<std::string>();
        }
    }
    EXPECT_EQ(raised, "BufferError");
    EXPECT_EQ(values(), (Values{1.0, 2.0, 3.0}));
}

TEST_F(GateTest, AVectorReadWithoutTheLockRefusesChangesFromAnotherThread) {
    // A module function's argument: pinned, read while other threads run.
    std::vector<std::string> refusals;
    {
        const Reading<double> reading(v_.ptr());
        const Unlocked unlocked(true);
        std::thread other([&] {
            const py::gil_scoped_acquire lock;
            for (const auto& change_entry : kChanges) {
                refusals.push_back(refusal([&] { apply(v_.ptr(), change_entry.second); }));
            }
        });
        other.join();
        EXPECT_EQ(Values(reading.get().begin(), reading.get().end()), (Values{1.0, 2.0, 3.0}));
    }
    EXPECT_EQ(refusals, std::vector<std::string>(kChanges.size(), "BufferError"));
    EXPECT_EQ(refusal([&] { apply(v_.ptr(), kChanges[0].second); }), "");
    EXPECT_EQ(values(), (Values{1.0, 2.0, 3.0, 4.0}));
}

TEST_F(GateTest, AnInstanceWhoseInitNeverRanIsRefusedByEveryOperation) {
    py::object raw = scope_["VD"].attr("__new__")(scope_["VD"]);
    for (const auto& [name, entry] : kChanges) {
        const Edit& edit = entry;  // (a lambda captures a variable, not a binding)
        SCOPED_TRACE(name);
        EXPECT_EQ(refusal([&] { apply(raw.ptr(), edit); }), "TypeError");
    }
    EXPECT_EQ(refusal([&] { Reading<double>{raw.ptr()}; }), "TypeError");
    EXPECT_EQ(refusal([&] { Locked<double>(v_.ptr(), raw.ptr()); }), "TypeError");
}

TEST_F(GateTest, ASpliceOfTheVectorsOwnItemsCopiesThemFirst) {
    apply(v_.ptr(), [](Vector& v) { tamrix::binding::splice(v, 0, 1, v.data(), v.size()); });
    EXPECT_EQ(values(), (Values{1.0, 2.0, 3.0, 2.0, 3.0}));
}

// What readers without a lock rely on: while blocks are kept, a block that a
// growth or a refill would free stays readable with its items (AddressSanitizer
// reports a read of a freed one) until release_kept().
TEST(ItemArrayTest, BlocksThatAChangeWouldFreeStayReadableWhileKept) {
    Vector v;
    for (double x : {1.0, 2.0, 3.0}) v.push_back(x);
    const double* first = v.data();
    v.keep_blocks(true);
    v.reserve(1 << 16);  // (a block of its own: the items move)
    ASSERT_NE(v.data(), first);
    EXPECT_EQ(Values(first, first + 3), (Values{1.0, 2.0, 3.0}));
    EXPECT_EQ(Values(v.begin(), v.end()), (Values{1.0, 2.0, 3.0}));

    // A refill of the cleared array copies into its block instead of taking
    // the new one's, so that clearing and refilling keeps nothing.
    const double* own = v.data();
    v.clear();
    const double refill[] = {4.0, 5.0};
    Vector incoming(refill, refill + 2);
    v.take_from(incoming);
    EXPECT_EQ(v.data(), own);
    EXPECT_EQ(Values(v.begin(), v.end()), (Values{4.0, 5.0}));

    // Without keeping, a refill takes the new block and gives its own away.
    v.release_kept();
    v.keep_blocks(false);
    v.clear();
    Vector other(refill, refill + 2);
    const double* others = other.data();
    v.take_from(other);
    EXPECT_EQ(v.data(), others);
    EXPECT_EQ(other.data(), own);
    EXPECT_EQ(Values(v.begin(), v.end()), (Values{4.0, 5.0}));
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
