"""What a member declaration of module/vector_members.py says, and what is made of it:

- the text signature that inspect.signature reads ("($self, index=-1, /)");
- the docstring's overloads, as pybind11 writes them ("(self: {self}, index: int) -> {item}");
- the C++ table entry, with the parameters that the argument matching takes
  (written to a file that module/vector_members.h includes, when CMake configures);
- the stub's methods (module/make_stub.py).

A signature is written in Python's own form, "(self, value: object, /, start: int = 0)
-> int", with the types as users read them in the docstring: {self} is the class
("tamrix_pybind.VectorDouble"), {item} an item's Python type ("float" or "int").

    python module/member_declaration.py OUTPUT    # write the C++ table entries

It runs on every Python the module builds for (3.8 and later).
"""

import ast
import json
import pathlib
import sys
from typing import Dict, List, NamedTuple, Optional, Sequence, Tuple

# What a member does to the items' storage: the tests of views, of instances
# whose __init__ never ran and of changes during iteration run every member by it.
STORAGE_KINDS = {
    "keeps": "the storage stays where it is (items may be read or written)",
    "moves": "the items move to another block at the same size: refused while a view is alive",
    "changes": "the size changes: refused while a view is alive",
    "fills": "it fills an instance whose __init__ never ran (refused on a live one)",
}

# The stub's parameter types where the docstring's shorter ones say less.
TYPED_PARAMETERS = {"int": "SupportsIndex", "Iterable": "Iterable[{item}]"}

# The most parameters a member takes besides self: kMostParameters of member_table.h,
# where the matching holds them in place.
MOST_PARAMETERS = 4


class Form(NamedTuple):
    """One overload of a member that has several: its parameters (a part of the
    member's signature, in its order) with their types, its return and description."""
    types: str
    doc: str
    in_stub: bool = True  # also an overload in the stub (False: the stub's others cover it)


class Member(NamedTuple):
    name: str
    function: str  # the C++ implementation: "pop" for pop<T>, or an expression in T
    storage: str  # one of STORAGE_KINDS
    example: str  # a call on a vector v of [1, 2, 3] (C its class) that a list answers alike
    signature: str
    doc: Optional[str] = None  # the description, for a member of one form
    forms: Sequence[Form] = ()  # the overloads, for a member of several
    older: Optional[Dict[str, str]] = None  # parameter -> a keyword name still accepted
    typed: Optional[Dict[str, str]] = None  # parameter (or "return") -> the stub's type


class Parameter(NamedTuple):
    name: str
    passing: str  # "position", "either" or "keyword"
    type: Optional[str]
    default: Optional[str]


class DeclarationError(ValueError):
    pass


def parse(signature: str, member: str) -> Tuple[List[Parameter], Optional[str]]:
    """The parameters after self and the return of `signature`."""
    source = "def f" + signature + ": pass"
    try:
        function = ast.parse(source).body[0]
    except SyntaxError as error:
        raise DeclarationError(f"{member}: {signature!r} is no signature: {error.msg}") from None
    arguments = function.args
    if arguments.vararg or arguments.kwarg:
        raise DeclarationError(f"{member}: *args and **kwargs are not declared")

    def text(node):
        return None if node is None else ast.get_source_segment(source, node)

    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + list(arguments.defaults)
    parameters = []
    for i, (argument, default) in enumerate(zip(positional, defaults)):
        passing = "position" if i < len(arguments.posonlyargs) else "either"
        parameters.append(Parameter(argument.arg, passing, text(argument.annotation), text(default)))
    for argument, default in zip(arguments.kwonlyargs, arguments.kw_defaults):
        parameters.append(Parameter(argument.arg, "keyword", text(argument.annotation), text(default)))
    return parameters, text(function.returns)


class Declared(NamedTuple):
    """A member's declaration, checked, with its parameters parsed."""
    member: Member
    parameters: List[Parameter]  # after self
    self_passing: str
    forms: List[Tuple[List[Parameter], str, str, bool]]  # parameters, return, description, in the stub


def declared(member: Member) -> Declared:
    name = member.name
    if member.storage not in STORAGE_KINDS:
        raise DeclarationError(f"{name}: storage {member.storage!r} is none of {', '.join(STORAGE_KINDS)}")
    parameters, returns = parse(member.signature, name)
    if not parameters or parameters[0].name != "self" or parameters[0].type or parameters[0].default:
        raise DeclarationError(f"{name}: a signature starts with self, untyped")
    self_passing, parameters = parameters[0].passing, parameters[1:]
    if len(parameters) > MOST_PARAMETERS:
        raise DeclarationError(f"{name}: more than {MOST_PARAMETERS} parameters")
    names = [p.name for p in parameters]
    for short in (n for n in names if len(n) == 1):
        raise DeclarationError(f"{name}: parameter {short!r} has a one-letter name, which the docstring's Args: "
                               "section and keyword calls would show; name it as a list's member names it "
                               "(value, index, iterable, key)")
    for mapping, what in ((member.older or {}, "older"), (member.typed or {}, "typed")):
        for key in mapping:
            if key not in names and not (what == "typed" and key == "return"):
                raise DeclarationError(f"{name}: {what} names {key!r}, which is no parameter")
    if (member.doc is None) == (not member.forms):
        raise DeclarationError(f"{name}: either a description (doc) or forms, not both")
    if member.doc is not None:
        if any(p.type is None for p in parameters) or returns is None:
            raise DeclarationError(f"{name}: every parameter and the return need a type")
        return Declared(member, parameters, self_passing, [(parameters, returns, member.doc, True)])
    if len(member.forms) < 2:
        raise DeclarationError(f"{name}: a member of one form has a description (doc) instead")
    forms = []
    for form in member.forms:
        typed, form_returns = parse(form.types, name)
        by_name = {p.name: p for p in parameters}
        if [p.name for p in typed] != [n for n in names if n in {t.name for t in typed}] or \
                any(p.name not in by_name for p in typed):
            raise DeclarationError(f"{name}: form {form.types!r} names other parameters than the signature")
        if any(p.type is None or p.default is not None for p in typed) or form_returns is None:
            raise DeclarationError(f"{name}: form {form.types!r} types every parameter and the return, "
                                   "without defaults")
        # The form's types, with the signature's ways of passing each.
        forms.append(([by_name[p.name]._replace(type=p.type, default=None) for p in typed],
                      form_returns, form.doc, form.in_stub))
    for parameter in parameters:
        if not any(parameter.name in (p.name for p in form[0]) for form in forms):
            raise DeclarationError(f"{name}: no form takes {parameter.name!r}")
        if parameter.default is None and not all(parameter.name in (p.name for p in f[0]) for f in forms):
            raise DeclarationError(f"{name}: {parameter.name!r}, left out by a form, needs a default")
    return Declared(member, parameters, self_passing, forms)


def parameter_list(parameters: Sequence[Parameter], self_passing: str, self_text: str, render,
                   slash: bool) -> str:
    """The parameters as Python writes them, each by `render`, with "/" (if
    `slash`) after the last positional-only one and "*" before the first
    keyword-only one."""
    items = [self_text]
    positional = self_passing == "position"  # the last one written is positional-only
    star = False
    for parameter in parameters:
        if slash and positional and parameter.passing != "position":
            items.append("/")
        if parameter.passing == "keyword" and not star:
            items.append("*")
            star = True
        items.append(render(parameter))
        positional = parameter.passing == "position"
    if slash and positional:
        items.append("/")
    return "(" + ", ".join(items) + ")"


def text_signature(d: Declared) -> str:
    """The signature that inspect.signature reads: "($self, index=-1, /)"."""
    return parameter_list(d.parameters, d.self_passing, "$self",
                          lambda p: p.name + ("" if p.default is None else "=" + p.default), slash=True)


def doc_signatures(d: Declared) -> List[Tuple[str, str]]:
    """The docstring's overloads: (signature after the name, description). A
    default shows in a member of one form; "/" does not show, "*" does."""
    single = len(d.forms) == 1

    def render(p):
        shown = f"{p.name}: {p.type}"
        return shown + (f" = {p.default}" if single and p.default is not None else "")

    return [(parameter_list(parameters, d.self_passing, "self: {self}", render, slash=False) + " -> " + returns, doc)
            for parameters, returns, doc, _ in d.forms]


def c_string(text: Optional[str]) -> str:
    return "nullptr" if text is None else json.dumps(text)


def cxx_entry(d: Declared) -> str:
    m = d.member
    function = m.function if "<" in m.function else f"{m.function}<T>"
    overloads = ", ".join("{%s, %s}" % (c_string(s), c_string(doc)) for s, doc in doc_signatures(d))
    older = m.older or {}
    parameters = ", ".join("{%s, %s, Passing::%s, %s}" % (
        c_string(p.name), c_string(older.get(p.name)), p.passing, "false" if p.default is not None else "true")
        for p in d.parameters)
    return (f"member<T, &{function}>({c_string(m.name)},\n"
            f"    {{{overloads}}},\n"
            f"    {c_string(text_signature(d))}, {{{parameters}}}),\n")


def takes_slice(form) -> bool:
    """Whether a form takes a slice: the typing base classes list such an
    overload after the one taking an index, and a stub must keep their order."""
    return any(p.type == "slice" for p in form[0])


def one_form(d: Declared, forms):
    """Forms that differ only in leaving out parameters with defaults, as one form
    with the defaults (the stub of pop: a base class's method of one signature is
    overridden by one signature), described as the fullest of them; else None."""
    fullest = max(forms, key=lambda form: len(form[0]))
    types = {p.name: p.type for p in fullest[0]}
    if len(types) != len(d.parameters) or any(form[1] != fullest[1] for form in forms) or \
            any(types[p.name] != p.type for form in forms for p in form[0]):
        return None
    return [([p._replace(type=types[p.name]) for p in d.parameters], fullest[1], fullest[2], True)]


def stub_methods(d: Declared, cls: str, item: str) -> List[Tuple[str, str]]:
    """The stub's method(s) of the member: ("def name(...) -> ...", description),
    with "@overload" before each where it has several forms."""
    typed = d.member.typed or {}

    def expand(text):
        return text.replace("{self}", cls).replace("{item}", item)

    def render(p):
        kind = typed.get(p.name) or TYPED_PARAMETERS.get(p.type, p.type)
        return f"{p.name}: {expand(kind)}" + (f" = {p.default}" if p.default is not None else "")

    forms = [form for form in d.forms if form[3]]
    if len(forms) > 1:
        forms = one_form(d, forms) or sorted(forms, key=takes_slice)
    methods = []
    for parameters, returns, doc, _ in forms:
        signature = parameter_list(parameters, d.self_passing, "self", render, slash=bool(parameters))
        head = f"def {d.member.name}{signature} -> {expand(typed.get('return') or returns)}"
        methods.append((("@overload\n" if len(forms) > 1 else "") + head, doc))
    return methods


def load(path: Optional[pathlib.Path] = None) -> List[Declared]:
    """The declarations of module/vector_members.py, checked."""
    path = path or pathlib.Path(__file__).resolve().parent / "vector_members.py"
    namespace: dict = {"__name__": "vector_members", "__file__": str(path)}
    sys.path.insert(0, str(path.parent))
    try:
        exec(compile(path.read_text(encoding="utf-8"), str(path), "exec"), namespace)
    finally:
        sys.path.remove(str(path.parent))
    members = namespace["MEMBERS"]
    names = [m.name for m in members]
    duplicates = sorted({n for n in names if names.count(n) > 1})
    if duplicates:
        raise DeclarationError(f"declared more than once: {', '.join(duplicates)}")
    return [declared(m) for m in members]


def main(argv: Sequence[str]) -> int:
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        members = load()
    except DeclarationError as error:
        print(f"module/vector_members.py: {error}", file=sys.stderr)
        return 1
    text = "// Made from module/vector_members.py by module/member_declaration.py.\n"
    text += "".join(cxx_entry(d) for d in members)
    output = pathlib.Path(argv[1])
    output.parent.mkdir(parents=True, exist_ok=True)
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
