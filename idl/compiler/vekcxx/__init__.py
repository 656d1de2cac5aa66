"""An omniidl back end that writes C++ for the mapping of platform/broker.

    omniidl -p idl/compiler -bvekcxx -Wb<product> [-Wb<option>=<value>...] -C <folder> <module>.idl

A product is a function from the syntax tree and its options to one header and one source file.
"""

import inspect
import os
import sys

from . import proxies, refusals, skeletons, stubs, tree

_PRODUCTS = {
    "stubs": stubs.generate,
    "skeletons": skeletons.generate,
    "test-skeletons": skeletons.generate_for_tests,
    "proxies": proxies.generate,
}

usage_string = f"""\
  -Wb<product>       What to write: {", ".join(_PRODUCTS)}
  -Wbname=<name>     For proxies: what to call the two files
  -Wbinterfaces=A+B  For proxies: the interfaces that get one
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
    # The preprocessor names a quoted include as it is written, and finds it beside the main file;
    # omniidl runs this back end from the output folder, where no such file is.
    folder = os.path.dirname(os.path.abspath(ast.file()))
    included = (os.path.join(folder, path) for path in tree.included_files(ast))
    paths = [os.path.abspath(target), os.path.abspath(ast.file()), *included]
    target, *sources = (path.replace(" ", "\\ ") for path in paths)
    return f"{target}: {' '.join(sources)}\n"


def _take_product(options):
    """Removes the product from `options`. What is left must be just what that product takes."""
    named = options.keys() & _PRODUCTS.keys()
    if len(named) != 1:
        sys.exit(f"vekcxx: name one product\n{usage_string}")
    (name,) = named
    del options[name]
    _ast, *taken = inspect.signature(_PRODUCTS[name]).parameters
    if options.keys() != set(taken):
        sys.exit(f"vekcxx: wrong options for {name}\n{usage_string}")
    return _PRODUCTS[name]


def run(ast, arguments):
    options = dict(each.partition("=")[::2] for each in arguments)
    depfile = options.pop("depfile", None)
    product = _take_product(options)

    faults = refusals.find(ast)
    if faults:
        sys.exit("\n".join(faults))

    unit = product(ast, **options)
    for name, text in unit.files().items():
        _write(name, text)
    if depfile:
        _write(depfile, _dependency_rule(f"{unit.name}.h", ast))
