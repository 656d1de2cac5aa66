"""<module>.h and <module>.cpp: the types of an IDL file and the client side of its interfaces."""

from . import classes, functions, output, tree


def generate(ast):
    includes = [f"idl/{tree.module_name(path)}.h" for path in tree.included_files(ast)]
    includes += ["platform/broker/any.h", "platform/broker/union.h"]
    unit = output.Unit(ast, tree.module_name(ast.file()), includes, ["platform/broker/call.h"])
    classes.declare(unit, tree.own_declarations(ast))
    functions.define(unit, ast)
    return unit
