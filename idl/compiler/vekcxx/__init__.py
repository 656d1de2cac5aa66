"""An omniidl back end that writes C++ for the mapping of platform/broker.

    omniidl -p idl/compiler -bvekcxx -Wb<product> [-Wbdepfile=<path>] -C <folder> <module>.idl

A product is a function from the syntax tree to one header and one source file.
"""

import os
import sys

from . import refusals, skeletons, stubs, tree

_PRODUCTS = {
    "stubs": stubs.generate,
    "skeletons": skeletons.generate,
    "test-skeletons": skeletons.generate_for_tests,
}

usage_string = f"""\
  -Wb<product>       What to write: {", ".join(_PRODUCTS)}
  -Wbdepfile=<path>  Also list, for make or ninja, the IDL files that were included"""


def _write(path, text):
    """Leaves an unchanged file alone, so that what includes it is not compiled again."""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as file:
            if file.read() == text:
                return
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def _dependency_rule(target, ast):
    paths = [target, ast.file(), *tree.included_files(ast)]
    target, *sources = (os.path.abspath(path).replace(" ", "\\ ") for path in paths)
    return f"{target}: {' '.join(sources)}\n"


def run(ast, arguments):
    options = dict(each.partition("=")[::2] for each in arguments)
    depfile = options.pop("depfile", None)
    if len(options) != 1 or not options.keys() <= _PRODUCTS.keys():
        sys.exit(f"vekcxx: name one product\n{usage_string}")
    (product,) = options

    faults = refusals.find(ast)
    if faults:
        sys.exit("\n".join(faults))

    unit = _PRODUCTS[product](ast)
    for name, text in unit.files().items():
        _write(name, text)
    if depfile:
        _write(depfile, _dependency_rule(f"{unit.name}.h", ast))
