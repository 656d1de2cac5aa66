"""What stands beside each type, outside any class: its type code, marshalling and any operators."""

from omniidl import idlast, idltype

from . import mapping, tree, type_codes


def _type_code(unit, declaration):
    name = f"_tc_{tree.flat_name(declaration)}"
    text = type_codes.of_declaration(declaration)
    unit.header.line(f"extern VEK_API const OBTypeCodeConst {name};")
    unit.source.line(f'constinit const OBTypeCodeConst {name}("{text}");')
    return name


def _insertion(unit, parameter, statement):
    unit.function(f"void operator<<=(CORBA_Any& any, {parameter} value)", statement)


def _extraction(unit, parameter, statement):
    unit.function(f"bool operator>>=(const CORBA_Any& any, {parameter} value)", statement)


def _value_operators(unit, name, code):
    _insertion(unit, f"const {name}&", f"OBInsert(any, {code}, new {name}(value));")
    _insertion(unit, f"{name}*", f"OBInsert(any, {code}, value);")
    _extraction(unit, f"const {name}*&", f"return OBExtract(any, {code}, value);")


def _enum_operators(unit, name, code):
    _insertion(unit, name, f"OBInsertEnum(any, {code}, value);")
    _extraction(unit, f"{name}&", f"return OBExtractEnum(any, {code}, value);")


def _reference_operators(unit, name, code):
    _insertion(unit, f"{name}*", f"OBInsertObject(any, {code}, OBShare(value));")
    _insertion(unit, f"{name}**", f"OBInsertObject(any, {code}, *value);")
    _extraction(unit, f"{name}*&", f"return OBExtractObject(any, {code}, value);")


_OPERATORS = {
    idlast.Enum: _enum_operators,
    idlast.Exception: _value_operators,
    idlast.Interface: _reference_operators,
    idlast.Struct: _value_operators,
    idlast.Union: _value_operators,
}


def _marshalling(unit, declaration):
    if isinstance(declaration, idlast.Struct):
        fields = ", ".join(f"value.{name}" for name, _ in tree.fields(declaration))
        write, read = f"OBMarshalFields(out, {fields});", f"OBUnmarshalFields(in, {fields});"
    else:
        branches = ", ".join(
            f"OBBranch<{tree.cpp_name(label)}, {mapping.holder(branch_type)}>"
            for _, branch_type, label in tree.branches(declaration)
        )
        write, read = "value._OB_marshal(out);", f"value._OB_unmarshal<{branches}>(in);"
    name = tree.cpp_name(declaration)
    unit.function(f"void OBMarshal(const {name}& value, OBOutput& out)", write)
    unit.function(f"void OBUnmarshal({name}& value, OBInput& in)", read)


def _claims_operators(typedef):
    nodes = [typedef, *typedef.declarators()]
    return any(each.text().strip() == "any_operators" for node in nodes for each in node.pragmas())


def _sequences_spelt_in(declaration):
    """The sequences that `declaration` spells out and that have any operators. A sequence of a
    built-in type could be spelt by any module, so one typedef claims it with a pragma."""
    if isinstance(declaration, idlast.Typedef):
        if _claims_operators(declaration):
            return [declaration.aliasType()]
        types = [declaration.aliasType()]
    elif isinstance(declaration, (idlast.Struct, idlast.Exception)):
        types = [field_type for _, field_type in tree.fields(declaration)]
    else:
        types = []
    return [t for t in types if isinstance(t, idltype.Sequence) and not mapping.is_built_in(t)]


def _own_sequences(ast):
    """Typedefs of one sequence are one C++ type, whose operators come with the first of them."""
    first = {}
    for declaration in tree.with_nested(tree.all_declarations(ast)):
        for sequence in _sequences_spelt_in(declaration):
            first.setdefault(mapping.canonical(sequence), (sequence, declaration.mainFile()))
    return [sequence for sequence, is_own in first.values() if is_own]


def define(unit, ast):
    for declaration in tree.with_nested(tree.own_declarations(ast)):
        if isinstance(declaration, idlast.Typedef):
            for declarator in declaration.declarators():
                _type_code(unit, declarator)
        elif type(declaration) in _OPERATORS:
            code = _type_code(unit, declaration)
            if isinstance(declaration, (idlast.Struct, idlast.Union)):
                _marshalling(unit, declaration)
            _OPERATORS[type(declaration)](unit, tree.cpp_name(declaration), code)
        unit.gap()

    # An any carries the type code of the sequence itself, never that of a typedef.
    for number, sequence in enumerate(_own_sequences(ast)):
        code = f"kSequenceType{number}"
        text = type_codes.of_type(sequence)
        unit.source.line(f'static constinit const OBTypeCodeConst {code}("{text}");')
        _value_operators(unit, mapping.canonical(sequence), code)
        unit.gap()
