"""The member declarations (module/vector_members.py) and what is made of them: the
text signature, the docstring's overloads and the stub's methods, and the
declarations that are refused with a message naming the member."""

import pathlib
import re
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "module"))
from member_declaration import (DeclarationError, Form, Member, declared, doc_signatures,  # noqa: E402
                                stub_methods, text_signature)


def member(signature, doc="Do it", **fields):
    return Member("f", "f", "keeps", "v.f()", signature, doc, **fields)


@pytest.mark.parametrize("signature, text, shown", [
    ("(self, /) -> None", "($self, /)", "(self: {self}) -> None"),
    ("(self, memo: dict) -> {self}", "($self, memo)", "(self: {self}, memo: dict) -> {self}"),
    ("(self, value: object, /, start: int = 0) -> int", "($self, value, /, start=0)",
     "(self: {self}, value: object, start: int = 0) -> int"),
    ("(self, *, key: object = None, reverse: bool = False) -> None", "($self, *, key=None, reverse=False)",
     "(self: {self}, *, key: object = None, reverse: bool = False) -> None"),
    ("(self, index: int, /, *, fill: {item} = 0) -> None", "($self, index, /, *, fill=0)",
     "(self: {self}, index: int, *, fill: {item} = 0) -> None"),
], ids=["no parameters", "by position or keyword", "positional-only and more", "keyword-only", "both kinds"])
def test_a_signature_gives_the_text_signature_and_the_docstring_s(signature, text, shown):
    d = declared(member(signature))
    assert text_signature(d) == text
    assert doc_signatures(d) == [(shown, "Do it")]


def test_forms_are_overloads_without_defaults_and_the_stub_makes_one_of_those_that_only_leave_out_defaults():
    pop = declared(Member("pop", "pop", "changes", "v.pop()", "(self, index=-1, /)", forms=[
        Form("() -> {item}", "Last"), Form("(index: int) -> {item}", "At index")]))
    assert text_signature(pop) == "($self, index=-1, /)"
    assert doc_signatures(pop) == [("(self: {self}) -> {item}", "Last"), ("(self: {self}, index: int) -> {item}",
                                                                           "At index")]
    assert stub_methods(pop, "VectorInt", "int") == [("def pop(self, index: SupportsIndex = -1, /) -> int",
                                                      "At index")]


def test_the_stub_lists_an_index_form_before_a_slice_form_and_leaves_out_untyped_forms():
    get = declared(Member("__getitem__", "getitem", "keeps", "v[1]", "(self, index, /)", forms=[
        Form("(index: slice) -> {self}", "Slice"), Form("(index: {self}) -> {self}", "Vector", in_stub=False),
        Form("(index: int) -> {item}", "Item")]))
    assert stub_methods(get, "VectorInt", "int") == [
        ("@overload\ndef __getitem__(self, index: SupportsIndex, /) -> int", "Item"),
        ("@overload\ndef __getitem__(self, index: slice, /) -> VectorInt", "Slice")]


@pytest.mark.parametrize("declaration, message", [
    (Member("f", "f", "grows", "v.f()", "(self, /) -> None", "Do it"), "storage 'grows'"),
    (member("(value: int) -> None"), "starts with self"),
    (member("(self, value) -> None"), "need a type"),
    (member("(self, a: int, b: int, c: int, d: int, e: int) -> None"), "more than 4"),
    (member("(self, *values: int) -> None"), "*args"),
    (member("(self, value: int -> None"), "is no signature"),
    (member("(self, n: int) -> None"), "parameter 'n' has a one-letter name"),
    (member("(self, value: int) -> None", older={"item": "x"}), "older names 'item'"),
    (member("(self, value: int) -> None", typed={"item": "float"}), "typed names 'item'"),
    (member("(self, value, /)", doc=None, forms=[Form("(value: int) -> None", "A")]), "of one form"),
    (member("(self, value, /)", forms=[Form("(value: int) -> None", "A"), Form("() -> None", "B")]),
     "not both"),
    (member("(self, value, /)", doc=None, forms=[Form("(item: int) -> None", "A"), Form("() -> None", "B")]),
     "names other parameters"),
    (member("(self, value, /)", doc=None, forms=[Form("(value: int) -> None", "A"), Form("() -> None", "B")]),
     "needs a default"),
    (member("(self, value=1, /)", doc=None, forms=[Form("(value: int = 1) -> None", "A"),
                                                   Form("() -> None", "B")]), "without defaults"),
], ids=["storage", "no self", "untyped", "too many", "star args", "syntax", "one letter", "older", "typed", "one form",
        "doc and forms", "form names", "default missing", "form default"])
def test_a_declaration_that_does_not_hold_is_refused_naming_the_member(declaration, message):
    with pytest.raises(DeclarationError, match=re.escape(message)) as refused:
        declared(declaration)
    assert str(refused.value).startswith(declaration.name + ":")
