"""Walks over omniidl's syntax tree, and the names that declarations have in C++."""

import os
from typing import NamedTuple

from omniidl import idlast, idltype


class Parameter(NamedTuple):
    name: str
    type: idltype.Type
    is_out: bool


class Operation(NamedTuple):
    """An operation, or the reading of an attribute."""

    name: str
    wire_name: str
    result: idltype.Type
    parameters: list
    raises: list
    oneway: bool


def module_name(path):
    """What the files generated from the IDL file at `path` are called."""
    return os.path.splitext(os.path.basename(path))[0]


def _flatten(declarations):
    for declaration in declarations:
        if isinstance(declaration, idlast.Module):
            yield from _flatten(declaration.definitions())
        else:
            yield declaration


def all_declarations(ast):
    """Everything at module level, included files too, in the order of the text."""
    return list(_flatten(ast.declarations()))


def own_declarations(ast):
    """Everything that the file itself declares at module level."""
    return [each for each in all_declarations(ast) if each.mainFile()]


def with_nested(declarations):
    """`declarations`, each interface followed by the types and constants declared inside it."""
    for declaration in declarations:
        yield declaration
        if isinstance(declaration, idlast.Interface):
            yield from declaration.declarations()


def interfaces(ast):
    return [each for each in own_declarations(ast) if isinstance(each, idlast.Interface)]


def included_files(ast):
    files = (each.file() for each in all_declarations(ast) if not each.mainFile())
    return list(dict.fromkeys(files))


def fields(record):
    """The (name, type) of each member of a struct or an exception."""
    return [
        (declarator.identifier(), member.memberType())
        for member in record.members()
        for declarator in member.declarators()
    ]


def branches(union):
    """The (name, type, enumerator) of each branch."""
    return [
        (case.declarator().identifier(), case.caseType(), case.labels()[0].value())
        for case in union.cases()
    ]


def operations(interface):
    """The interface's own operations, in the order of their declaration."""
    found = []
    for each in interface.callables():
        if isinstance(each, idlast.Attribute):
            found += [
                Operation(name, "_get_" + name, each.attrType(), [], [], False)
                for name in each.identifiers()
            ]
            continue
        parameters = [
            Parameter(one.identifier(), one.paramType(), bool(one.is_out()))
            for one in each.parameters()
        ]
        name = each.identifier()
        found.append(
            Operation(name, name, each.returnType(), parameters, each.raises(), bool(each.oneway()))
        )
    return found


def bases(interface):
    return [base.fullDecl() for base in interface.inherits()]


def lineage(interface):
    """The interface and all that it derives from, each once, bases first."""
    line = [ancestor for base in bases(interface) for ancestor in lineage(base)] + [interface]
    return list(dict.fromkeys(line))


def all_operations(interface):
    """The (declaring interface, operation) of all that the interface offers, inherited first."""
    return [(owner, each) for owner in lineage(interface) for each in operations(owner)]


def idl_name(declaration):
    """The name that peers know, with the leading underscore that omniidl takes for an escape."""
    name = declaration.identifier()
    return "_" + name if f"/_{name}:" in declaration.repoId() else name


def _enclosing_interface(declaration):
    scope = declaration.scopedName()[:-1]
    outer = idlast.findDecl(scope).fullDecl() if scope else None
    return outer if isinstance(outer, idlast.Interface) else None


def is_nested(declaration):
    return _enclosing_interface(declaration) is not None


def flat_name(declaration):
    """The whole scoped name as one identifier: VEK_VEKs_Batch_BatchInChunk."""
    return "_".join(declaration.scopedName()[:-1] + [idl_name(declaration)])


def local_name(declaration):
    """The name that declares it: modules become a prefix, while an interface is a class."""
    return idl_name(declaration) if is_nested(declaration) else flat_name(declaration)


def cpp_name(declaration):
    """The name that finds it from anywhere: VEK_VEKs_Batch::BatchInChunk."""
    outer = _enclosing_interface(declaration)
    return f"{flat_name(outer)}::{idl_name(declaration)}" if outer else flat_name(declaration)
