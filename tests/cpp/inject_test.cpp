// inject_docstring on a scratch module inside an embedded interpreter.
#include <string>

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include "docstring/inject.h"
#include "module/function_arguments.h"

namespace py = pybind11;
using tamrix::docstring::ArgDocMap;
using tamrix::docstring::inject_docstring;

namespace {

// Plain<int> reads "int" in the signature under every pybind11 version.
int twice(tamrix::binding::Plain<int> x) { return 2 * x.value; }

// Each test gets a new instance and with it a new scratch module, so a docstring rewritten in one
// test does not show up in the next.
class Inject : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = py::module_::create_extension_module("scratch", nullptr, &def_);
        module_.def("twice", &twice, py::arg("x"), "Doubles x");
        // This class, the built-in len and the Python function below are the three kinds of
        // attribute that must come through unchanged: none of them is a function made by pybind11.
        module_.attr("Klass") = py::module_::import("collections").attr("OrderedDict");
        module_.attr("foreign") = py::module_::import("builtins").attr("len");
        // Running the code with the module's own dictionary as globals makes py_function an
        // attribute of the module.
        py::exec("def py_function(x: int) -> int:\n    'Python doc'\n    return x\n",
                 module_.attr("__dict__"));
    }

    // py::str turns None into the text "None", so a test for an absent docstring has to look at
    // the attribute itself.
    std::string doc(const char* name) const {
        return py::str(module_.attr(name).attr("__doc__")).cast<std::string>();
    }

    // The Python module keeps a pointer to this definition. Members are destroyed in reverse
    // order, so module_ gives up its reference first.
    py::module_::module_def def_{};
    py::module_ module_;
};

TEST_F(Inject, RewritesAPybind11FunctionWithItsDescriptions) {
    ASSERT_EQ(doc("twice"), "twice(x: int) -> int\n\nDoubles x\n");
    // The key "unused" matches no parameter and leaves no trace in the result, while the blank at
    // the end of "The value " is kept.
    inject_docstring(module_, "twice", ArgDocMap{{"x", "The value "}, {"unused", "ignored"}});
    EXPECT_EQ(doc("twice"),
              "twice(x)\n\nDoubles x\n\nArgs:\n    x (int): The value \n\nReturns:\n    int\n");
    EXPECT_EQ(module_.attr("twice")(21).cast<int>(), 42);
}

// CPython takes __text_signature__ from the start of a built-in's stored docstring, up to the "--"
// line, and hides that part from __doc__. That is why the other tests do not see it in the text
// they compare.
TEST_F(Inject, TheTextSignatureStandsBeforeTheDocstringForInspect) {
    inject_docstring(module_, "twice", ArgDocMap{});
    const py::object signature = py::module_::import("inspect").attr("signature")(module_.attr("twice"));
    EXPECT_EQ(py::str(signature).cast<std::string>(), "(x)");
    EXPECT_EQ(module_.attr("twice").attr("__text_signature__").cast<std::string>(), "(x)");
}

TEST_F(Inject, AddingATextSignatureKeepsTheGeneratedDocstring) {
    tamrix::docstring::add_text_signature(module_, "twice");
    EXPECT_EQ(doc("twice"), "twice(x: int) -> int\n\nDoubles x\n");
    EXPECT_EQ(module_.attr("twice").attr("__text_signature__").cast<std::string>(), "(x)");
    for (const char* name : {"Klass", "foreign", "py_function"}) {
        // The texts of OrderedDict and len depend on the Python version, so each is compared with
        // itself from before the call.
        const std::string before = doc(name);
        tamrix::docstring::add_text_signature(module_, name);
        EXPECT_EQ(doc(name), before) << name;
    }
}

TEST_F(Inject, AnEmptyMapLeavesArgumentsUndescribed) {
    inject_docstring(module_, "twice", ArgDocMap{});
    EXPECT_EQ(doc("twice"), "twice(x)\n\nDoubles x\n\nArgs:\n    x (int)\n\nReturns:\n    int\n");
}

TEST_F(Inject, MissingNameIsReportedOnStandardErrorAndCleared) {
    testing::internal::CaptureStderr();
    inject_docstring(module_, "nowhere", ArgDocMap{{"x", "y"}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "nowhere docstring failed to inject.\n");
    // An exception left pending would surface in some later, unrelated Python call.
    EXPECT_FALSE(PyErr_Occurred());
}

TEST_F(Inject, LeavesEverythingElseUnchangedAndSilent) {
    for (const char* name : {"Klass", "foreign", "py_function"}) {
        const std::string before = doc(name);
        testing::internal::CaptureStderr();
        inject_docstring(module_, name, ArgDocMap{{"x", "y"}});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        EXPECT_EQ(doc(name), before) << name;
        EXPECT_FALSE(PyErr_Occurred());
    }
    // The foreign built-in still works after it was looked at.
    EXPECT_EQ(module_.attr("foreign")(py::make_tuple(1, 2)).cast<int>(), 2);
}

TEST_F(Inject, AFunctionWithoutDocstringIsLeftWithout) {
    {
        // The options object restores the previous settings when its scope ends. With signatures
        // off and no text given, pybind11 has nothing to store, so __doc__ is None.
        py::options options;
        options.disable_function_signatures();
        module_.def("bare", &twice, py::arg("x"));
    }
    ASSERT_TRUE(module_.attr("bare").attr("__doc__").is_none());
    inject_docstring(module_, "bare", ArgDocMap{{"x", "y"}});
    EXPECT_TRUE(module_.attr("bare").attr("__doc__").is_none());
    EXPECT_FALSE(PyErr_Occurred());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The interpreter must outlive every fixture, because their members hold Python references.
    py::scoped_interpreter interpreter;
    return RUN_ALL_TESTS();
}
