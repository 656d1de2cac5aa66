"""Finds the IDL that this back end has no mapping for, so that none of it is half translated."""

from omniidl import idlast, idltype

from . import mapping, tree

_DECLARATIONS = {
    idlast.Native: "a native type",
    idlast.StructForward: "a forward declaration of a struct",
    idlast.UnionForward: "a forward declaration of a union",
}

_TYPES = {
    idltype.tk_char: "char",
    idltype.tk_wchar: "wchar",
    idltype.tk_fixed: "fixed",
    idltype.tk_longdouble: "long double",
    idltype.tk_ulonglong: "unsigned long long",
}

# Those that IDL does not reserve itself.
_CPP_KEYWORDS = frozenset(
    """alignas alignof and and_eq asm auto bitand bitor bool break catch char16_t char32_t char8_t
    class co_await co_return co_yield compl concept const_cast consteval constexpr constinit
    continue decltype delete do dynamic_cast else explicit export extern for friend goto if inline
    int mutable namespace new noexcept not not_eq nullptr operator or or_eq protected register
    reinterpret_cast requires return signed sizeof static static_assert static_cast template this
    thread_local throw try typeid typename using virtual volatile wchar_t while xor xor_eq
    """.split()
)


def _in_name(name):
    if name in _CPP_KEYWORDS:
        yield f"the C++ keyword '{name}' as a name"


def _in_type(idl_type):
    kind = idl_type.kind()
    if isinstance(idl_type, (idltype.String, idltype.WString, idltype.Sequence)):
        if idl_type.bound():
            yield "a bounded string or sequence"
        if kind == idltype.tk_sequence:
            yield from _in_type(idl_type.seqType())
    elif kind not in mapping.SUPPORTED_KINDS:
        yield f"the type {_TYPES[kind]}" if kind in _TYPES else "this kind of type"


def _in_declarators(idl_type, is_declared_in_place, declarators):
    yield from _in_type(idl_type)
    if is_declared_in_place:
        yield "a type declared inside a member or a typedef"
    for declarator in declarators:
        yield from _in_name(declarator.identifier())
        if declarator.sizes():
            yield "an array"


def _in_operation(operation):
    yield from _in_type(operation.returnType())
    if operation.contexts():
        yield "a context clause"
    for parameter in operation.parameters():
        yield from _in_name(parameter.identifier())
        yield from _in_type(parameter.paramType())
        if parameter.is_in() and parameter.is_out():
            yield "an inout parameter"

    returned = [each.paramType() for each in operation.parameters() if each.is_out()]
    for idl_type in returned + [operation.returnType()]:
        if idl_type.unalias().kind() in (idltype.tk_struct, idltype.tk_union):
            yield "a struct or a union as a result or an out parameter"


def _in_case(case):
    yield from _in_declarators(case.caseType(), case.constrType(), [case.declarator()])
    if len(case.labels()) > 1 or case.labels()[0].default():
        yield "a branch with a default label or with several labels"
    if case.caseType().unalias().kind() not in mapping.BRANCH_KINDS:
        yield "a branch that is neither a struct nor a string"


def _in_declaration(node):
    if isinstance(node, idlast.DeclRepoId):
        yield from _in_name(node.identifier())

    if isinstance(node, (idlast.Interface, idlast.Forward)):
        if node.abstract() or node.local():
            yield "an abstract or local interface"
        if not isinstance(node.fullDecl(), idlast.Interface):
            yield "an interface that is never defined"
    elif isinstance(node, idlast.Operation):
        yield from _in_operation(node)
    elif isinstance(node, idlast.Attribute):
        yield from _in_declarators(node.attrType(), False, node.declarators())
        if not node.readonly():
            yield "an attribute that is not readonly"
    elif isinstance(node, idlast.Typedef):
        yield from _in_declarators(node.aliasType(), node.constrType(), node.declarators())
    elif isinstance(node, idlast.Member):
        yield from _in_declarators(node.memberType(), node.constrType(), node.declarators())
    elif isinstance(node, idlast.UnionCase):
        yield from _in_case(node)
    elif isinstance(node, idlast.Const):
        if node.constKind() not in mapping.NUMBERS:
            yield "a constant that is not a number"
    elif isinstance(node, (idlast.Struct, idlast.Union)):
        if node.recursive():
            yield "a recursive type"
        if isinstance(node, idlast.Union):
            if node.constrType() or node.switchType().unalias().kind() != idltype.tk_enum:
                yield "a union that does not switch on a named enum"
    elif not isinstance(node, (idlast.Enum, idlast.Enumerator, idlast.Exception)):
        yield _DECLARATIONS.get(type(node), "a value type")


def _parts(node):
    if isinstance(node, idlast.Interface):
        return node.contents()
    if isinstance(node, (idlast.Struct, idlast.Exception)):
        return node.members()
    if isinstance(node, idlast.Union):
        return node.cases()
    if isinstance(node, idlast.Enum):
        return node.enumerators()
    return []


def _in_all(nodes):
    for node in nodes:
        for what in _in_declaration(node):
            yield f"{node.file()}:{node.line()}: error: {what} is not supported"
        yield from _in_all(_parts(node))


def find(ast):
    """One message, with file and line, for each construct that cannot be translated."""
    return list(_in_all(tree.all_declarations(ast)))
