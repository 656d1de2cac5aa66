"""<module>_skel.h and <module>_skel.cpp: the base classes of servants."""

from . import classes, mapping, output, tree


def _name(interface):
    return f"{tree.cpp_name(interface)}_skel"


def _pure(unit, _interface, operation):
    unit.header.line(f"{mapping.signature(operation)} override = 0;")


def _refusing(unit, interface, operation):
    unit.header.line(f"{mapping.signature(operation)} override;")
    head = mapping.signature(operation, _name(interface), with_names=False)
    unit.source.function(head, "throw CORBA_NO_IMPLEMENT();")


def _dispatch(unit, interface, offered):
    head = "_OB_dispatch(OBServerRequest& request)"
    unit.header.line(f"bool {head} override;")
    with unit.source.block(f"bool {_name(interface)}::{head}"):
        if not offered:
            unit.source.line("return _OB_dispatchTo({}, request);")
            return
        # The table is searched by bisection, in the order of strcmp.
        with unit.source.block("static constexpr OBHandler kHandlers[] =", "};"):
            for owner, operation in sorted(offered, key=lambda each: each[1].wire_name):
                upcall = f"OBUpcall<{mapping.template_arguments(owner, operation)}>"
                unit.source.line(f'{{"{operation.wire_name}", {upcall}}},')
        unit.source.line("return _OB_dispatchTo(kHandlers, request);")


def _skeleton(unit, interface, write_operation):
    bases = [_name(base) for base in tree.bases(interface)] or ["CORBA_Object_skel"]
    offered = tree.all_operations(interface)
    head = classes.class_head(_name(interface), [tree.cpp_name(interface)] + bases)
    with unit.header.block(head, "};"):
        unit.header.label("public")
        # Only its own: a servant may take the inherited ones from a servant of the base interface.
        for owner, operation in offered:
            if owner is interface:
                write_operation(unit, interface, operation)
        unit.gap()
        _dispatch(unit, interface, offered)
    unit.gap()


def _generate(ast, write_operation):
    module = tree.module_name(ast.file())
    bases = [base for interface in tree.interfaces(ast) for base in tree.bases(interface)]
    elsewhere = sorted({tree.module_name(base.file()) for base in bases if not base.mainFile()})
    includes = [f"idl/{module}.h", *(f"idl/{each}_skel.h" for each in elsewhere)]
    unit = output.Unit(ast, f"{module}_skel", includes + ["platform/broker/skeleton.h"], [])
    for interface in tree.interfaces(ast):
        _skeleton(unit, interface, write_operation)
    return unit


def generate(ast):
    """A servant must implement every operation."""
    return _generate(ast, _pure)


def generate_for_tests(ast):
    """A servant implements the operations that its test needs; the rest raise NO_IMPLEMENT."""
    return _generate(ast, _refusing)
