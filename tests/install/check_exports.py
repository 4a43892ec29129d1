#!/usr/bin/python3
"""The installed library's exported symbols name only public types.

    check_exports.py INCLUDE_DIR < SYMBOLS

SYMBOLS is the output of `nm -DC --defined-only` on the library. A type is
public when the installed headers declare it (opaque handles such as
KPlatformWindow included), or when it is a built-in or C++ library type.
Every type a symbol names is checked: the scopes of its name, its template
arguments and its parameters, and the whole name of a typeinfo or vtable.
Prints the symbols that name another type, with those types, and exits 1
if there is any.
"""
import os
import re
import sys

BUILTIN = {
    "void", "bool", "char", "signed", "unsigned", "short", "int", "long", "float", "double", "wchar_t",
    "char8_t", "char16_t", "char32_t", "__int128", "const", "volatile", "decltype", "nullptr_t", "operator",
}
# Roots of the C++ library's names; their members (std::vector<...>::_M_realloc_insert)
# are the library's, their template arguments are checked like any type.
LIBRARY_ROOTS = {"std", "__gnu_cxx", "__cxxabiv1"}
# A typeinfo or vtable names a type; thunks and guards name a function or variable.
TYPE_PREFIXES = ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "construction vtable for ")
OTHER_PREFIXES = ("non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ", "guard variable for ")

TOKEN = re.compile(
    r"\(anonymous namespace\)|\{lambda\([^{}]*\)#\d+\}|\{unnamed type#\d+\}|\[abi:\w+\]|"
    r"[A-Za-z_]\w*|::|[<>(),*&\[\]]|\S"
)


def public_names(include_dir):
    """Every name the installed headers declare as a type."""
    names = set()
    for entry in sorted(os.listdir(include_dir)):
        if not entry.endswith(".h"):
            continue
        with open(os.path.join(include_dir, entry), encoding="utf-8") as f:
            text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", f.read(), flags=re.S)
        names.update(re.findall(r"\b(?:class|struct|union|enum)\s+(?:class\s+|struct\s+)?"
                                r"(?:KENGINE_\w+\s+)?([A-Za-z_]\w*)", text))
        names.update(re.findall(r"\btypedef\b[^;]*?\(\s*\*\s*([A-Za-z_]\w*)\s*\)", text))
        names.update(re.findall(r"\btypedef\b[^;(]*?\b([A-Za-z_]\w*)\s*;", text))
        names.update(re.findall(r"\busing\s+([A-Za-z_]\w*)\s*=", text))
    return names


def root_of(tokens, i):
    """The first name of the qualified name that tokens[i] ends, A in A<...>::B::C."""
    while i >= 2 and tokens[i - 1] == "::":
        i -= 2
        if tokens[i] == ">":  # skip back over a template argument list
            depth = 0
            while i >= 0:
                if tokens[i] == ">":
                    depth += 1
                elif tokens[i] == "<":
                    depth -= 1
                    if depth == 0:
                        break
                i -= 1
            i -= 1
    return tokens[i] if i >= 0 else ""


def foreign_types(symbol, public):
    """The names in the symbol that are neither public nor the C++ library's."""
    names_a_type = False
    for prefix in TYPE_PREFIXES:
        if symbol.startswith(prefix):
            symbol, names_a_type = symbol[len(prefix):], True
    for prefix in OTHER_PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    tokens = TOKEN.findall(symbol)
    # The names of functions and variables, which are not types: at the
    # outermost level, a name followed by its parameters (a function, or the
    # function a static variable belongs to), and the last name of all.
    own = set()
    if not names_a_type:
        depth, last = 0, None
        for i, t in enumerate(tokens):
            if t in "<(":
                if t == "(" and depth == 0 and last is not None:
                    own.add(last)
                depth += 1
            elif t in ">)":
                depth -= 1
                if depth == 0 and t == ">":
                    continue  # f<...>(: the name before the arguments is still f
            elif depth == 0:
                last = i if re.match(r"[A-Za-z_]", t) else None
        if last is not None:
            own.add(last)
    foreign = []
    for i, t in enumerate(tokens):
        if i in own or not re.match(r"[A-Za-z_(]", t) or t in BUILTIN:
            continue
        if t == "(anonymous namespace)":
            foreign.append(t)
            continue
        if not re.match(r"[A-Za-z_]", t):
            continue
        if root_of(tokens, i) in LIBRARY_ROOTS:
            continue
        if t not in public:
            foreign.append(t)
    return foreign


def main():
    public = public_names(sys.argv[1])
    bad = []
    for line in sys.stdin:
        parts = line.rstrip("\n").split(" ", 2)
        if len(parts) < 3 or parts[1] in ("A",):  # absolute symbols: _edata, _end, __bss_start
            continue
        foreign = foreign_types(parts[2], public)
        if foreign:
            bad.append("  %s\n    names: %s" % (parts[2], ", ".join(sorted(set(foreign)))))
    if bad:
        print("the library exports symbols that name types of no installed header:", file=sys.stderr)
        print("\n".join(bad), file=sys.stderr)
        print("(a class nested in an exported class is exported with it: define internal ones "
              "KENGINE_HIDDEN; keep internal types out of exported signatures)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
