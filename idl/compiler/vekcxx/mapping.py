"""How IDL types are spelt in C++: as values, as parameters and as results."""

from omniidl import idltype

from . import tree

NUMBERS = {
    idltype.tk_short: "CORBA_Short",
    idltype.tk_ushort: "CORBA_UShort",
    idltype.tk_long: "CORBA_Long",
    idltype.tk_ulong: "CORBA_ULong",
    idltype.tk_longlong: "CORBA_LongLong",
    idltype.tk_float: "CORBA_Float",
    idltype.tk_double: "CORBA_Double",
    idltype.tk_octet: "CORBA_Octet",
}

_BUILT_IN = {
    **NUMBERS,
    idltype.tk_void: "void",
    idltype.tk_boolean: "CORBA_Boolean",
    idltype.tk_any: "CORBA_Any",
    idltype.tk_TypeCode: "CORBA_TypeCode",
    idltype.tk_string: "char",
    idltype.tk_wstring: "CORBA_WChar",
}

_TEXTS = {idltype.tk_string: "CORBA_String_var", idltype.tk_wstring: "CORBA_WString_var"}
_TEXT_SEQUENCES = {idltype.tk_string: "OBStrSeq", idltype.tk_wstring: "OBWStrSeq"}
_SCALARS = {*NUMBERS, idltype.tk_void, idltype.tk_boolean, idltype.tk_enum}
_COUNTED = {idltype.tk_objref, idltype.tk_TypeCode}
_COMPOUNDS = {idltype.tk_any, idltype.tk_sequence, idltype.tk_struct, idltype.tk_union}

SUPPORTED_KINDS = {*_SCALARS, *_TEXTS, *_COUNTED, *_COMPOUNDS, idltype.tk_alias}
BRANCH_KINDS = {*_TEXTS, idltype.tk_struct}


def kind(idl_type):
    """The kind behind any typedefs."""
    return idl_type.unalias().kind()


def is_scalar(idl_type):
    return kind(idl_type) in _SCALARS


def is_text(idl_type):
    return kind(idl_type) in _TEXTS


def is_counted(idl_type):
    return kind(idl_type) in _COUNTED


def is_compound(idl_type):
    return kind(idl_type) in _COMPOUNDS


def is_built_in(idl_type):
    """Whether no IDL file declares it, so that it belongs to no module."""
    bare = idl_type.unalias()
    if isinstance(bare, idltype.Sequence):
        return is_built_in(bare.seqType())
    return not isinstance(bare, idltype.Declared) or bare.decl().builtIn()


def _sequence(element):
    if is_text(element):
        return _TEXT_SEQUENCES[kind(element)]
    if is_counted(element):
        return f"OBObjSeq<{canonical(element)}>"
    return f"{'OBFixSeq' if is_scalar(element) else 'OBVarSeq'}<{canonical(element)}>"


def canonical(idl_type):
    """The type without typedefs: two IDL types are one C++ type when this text is the same.
    For a text it is the character, and for a reference the class."""
    bare = idl_type.unalias()
    if isinstance(bare, idltype.Sequence):
        return _sequence(bare.seqType())
    if not isinstance(bare, idltype.Declared):
        return _BUILT_IN[bare.kind()]
    return "CORBA_Object" if bare.decl().builtIn() else tree.cpp_name(bare.decl().fullDecl())


def named(idl_type):
    """The same type as `canonical`, under the typedef name that the IDL uses for it."""
    if idl_type.kind() == idltype.tk_alias and not is_text(idl_type):
        return tree.cpp_name(idl_type.decl())
    return canonical(idl_type)


def holder(idl_type):
    """The type of a member, which owns its value."""
    if is_text(idl_type):
        return _TEXTS[kind(idl_type)]
    return f"OBObjVar<{named(idl_type)}>" if is_counted(idl_type) else named(idl_type)


def in_parameter(idl_type):
    if is_text(idl_type):
        return f"const {named(idl_type)}*"
    return f"const {named(idl_type)}&" if is_compound(idl_type) else result(idl_type)


def result(idl_type):
    return named(idl_type) if is_scalar(idl_type) else f"{named(idl_type)}*"


def parameter(each):
    return f"{result(each.type)}&" if each.is_out else in_parameter(each.type)


def signature(operation, scope=None, with_names=True):
    """The head of the member function; `scope` names its class in a definition."""
    name = f"{scope}::{operation.name}" if scope else operation.name
    parameters = ", ".join(
        f"{parameter(each)} {each.name}" if with_names else parameter(each)
        for each in operation.parameters
    )
    return f"{result(operation.result)} {name}({parameters})"


def template_arguments(interface, operation):
    """What OBCall and OBUpcall take: the member function, then the exceptions that it raises."""
    method = f"&{tree.cpp_name(interface)}::{operation.name}"
    return ", ".join([method] + [tree.cpp_name(each) for each in operation.raises])
