"""The C++ type of each declaration. Member functions are defined in the source file, so that the
many files that include a header instantiate none of the broker's templates."""

from omniidl import idlast

from . import mapping, tree


def _alias(unit, name, target):
    unit.header.line(f"using {name} = {target};")


def _constant(unit, constant):
    storage = "static" if tree.is_nested(constant) else "inline"
    declarator = f"{mapping.named(constant.constType())} {tree.local_name(constant)}"
    unit.header.line(f"{storage} constexpr {declarator} = {constant.value()!r};")


def _typedef(unit, typedef):
    target = typedef.aliasType()
    for declarator in typedef.declarators():
        name = tree.local_name(declarator)
        spelt = mapping.result(target) if mapping.is_text(target) else mapping.named(target)
        _alias(unit, name, spelt)
        if mapping.is_compound(target):
            _alias(unit, f"{name}_var", f"OBSeqVar<{name}>")
        elif not mapping.is_scalar(target):
            _alias(unit, f"{name}_var", mapping.holder(target))


def _enum(unit, enum):
    with unit.header.block(f"enum {tree.local_name(enum)} : CORBA_ULong", "};"):
        unit.header.line(*(f"{tree.local_name(each)}," for each in enum.enumerators()))


def _members(unit, record):
    for name, field_type in tree.fields(record):
        zero = "{}" if mapping.is_scalar(field_type) else ""
        unit.header.line(f"{mapping.holder(field_type)} {name}{zero};")


def _struct(unit, struct):
    name = tree.local_name(struct)
    with unit.header.block(f"struct VEK_API {name}", "};"):
        _members(unit, struct)
    _alias(unit, f"{name}_var", f"OBSeqVar<{name}>")


def _branch(unit, owner, name, branch_type, label):
    held = mapping.holder(branch_type)
    tag = tree.cpp_name(label)
    get = f"return _OB_get<{held}>({tag});"
    store = f"_OB_set<{held}>({tag}, {{}});"
    if mapping.is_text(branch_type):
        # Through its holder, the setter adopts a text that is not const and copies one that is.
        unit.method(owner, "void", f"{name}({held} value)", store.format("std::move(value)"))
        unit.method(owner, mapping.in_parameter(branch_type), f"{name}() const", get)
    else:
        unit.method(owner, "void", f"{name}(const {held}& value)", store.format("value"))
        unit.method(owner, f"const {held}&", f"{name}() const", get)
        unit.method(owner, f"{held}&", f"{name}()", get)


def _union(unit, union):
    name = tree.local_name(union)
    base = f"OBUnion<{mapping.named(union.switchType())}>"
    with unit.header.block(f"class VEK_API {name} : public {base}", "};"):
        unit.header.label("public")
        for branch in tree.branches(union):
            unit.gap()
            _branch(unit, tree.cpp_name(union), *branch)
    _alias(unit, f"{name}_var", f"OBSeqVar<{name}>")


def _exception_constructor(unit, exception):
    fields = tree.fields(exception)
    parameters = ", ".join(f"{mapping.in_parameter(of)} {name}" for name, of in fields)
    initialisers = ", ".join(
        f"{name}(OBShare({name}))" if mapping.is_counted(of) else f"{name}({name})"
        for name, of in fields
    )
    head = f"{tree.local_name(exception)}({parameters})"
    unit.header.line(f"explicit {head};" if len(fields) == 1 else f"{head};")
    unit.source.line(f"{tree.cpp_name(exception)}::{head}", f"    : {initialisers} {{}}")


def _exception_marshalling(unit, exception):
    fields = tree.fields(exception)
    # An exception is sent even if one of its texts was never set.
    written = "".join(f", this->{n}{'.view()' if mapping.is_text(of) else ''}" for n, of in fields)
    read = "".join(f", this->{name}" for name, _ in fields)
    for declarator, statement in [
        ("_OB_marshal(OBOutput& out) const", f"OBMarshalFields(out{written});"),
        ("_OB_unmarshal(OBInput& in)", f"OBUnmarshalFields(in{read});"),
    ]:
        unit.method(tree.cpp_name(exception), "void", declarator, statement, suffix=" override")


def _repository_id(unit, declaration):
    unit.header.label("public")
    unit.header.line(f'static constexpr char _OB_id[] = "{declaration.repoId()}";')
    unit.gap()


def _exception(unit, exception):
    name = tree.local_name(exception)
    with unit.header.block(f"class VEK_API {name} : public OBUserException<{name}>", "};"):
        _repository_id(unit, exception)
        unit.header.line(f"{name}() = default;")
        if exception.members():
            _exception_constructor(unit, exception)
        _exception_marshalling(unit, exception)
        unit.gap()
        _members(unit, exception)


def _forward(unit, interface):
    name = tree.cpp_name(interface)
    unit.header.line(f"class {name};")
    _alias(unit, f"{name}_ptr", f"{name}*")
    _alias(unit, f"{name}_var", f"OBObjVar<{name}>")
    _alias(unit, f"{name}_out", f"{name}*&")


def _narrowing(unit, name, bases):
    narrow, share = f"return OBNarrow<{name}>(object);", "return OBShare(object);"
    unit.method(name, f"{name}*", "_narrow(CORBA_Object* object)", narrow, prefix="static ")
    unit.method(name, f"{name}*", f"_duplicate({name}* object)", share, prefix="static ")
    unit.header.line(f"static {name}* _nil() {{ return nullptr; }}")
    unit.method(name, "const char*", "_OB_typeId() const", "return _OB_id;", suffix=" override")
    chain = f"return OBNarrowHelp<{', '.join(bases)}>(this, id);"
    unit.method(name, "void*", "_OB_narrowHelp(const char* id) const", chain, suffix=" override")


def _stub(unit, interface, operation):
    call = "OBCallOneway" if operation.oneway else "return OBCall"
    arguments = ["*this", f'"{operation.wire_name}"'] + [each.name for each in operation.parameters]
    unit.header.line(f"virtual {mapping.signature(operation)};")
    unit.source.function(
        mapping.signature(operation, tree.cpp_name(interface)),
        f"{call}<{mapping.template_arguments(interface, operation)}>({', '.join(arguments)});",
    )


def _interface(unit, interface):
    name = tree.cpp_name(interface)
    bases = [tree.cpp_name(base) for base in tree.bases(interface)] or ["CORBA_Object"]
    _forward(unit, interface)
    unit.gap()
    with unit.header.block(class_head(name, bases), "};"):
        _repository_id(unit, interface)
        declare(unit, interface.declarations())
        _narrowing(unit, name, bases)
        unit.gap()
        for operation in tree.operations(interface):
            _stub(unit, interface, operation)


def class_head(name, bases):
    return f"class VEK_API {name} : " + ", ".join(f"public virtual {base}" for base in bases)


_WRITERS = {
    idlast.Const: _constant,
    idlast.Enum: _enum,
    idlast.Exception: _exception,
    idlast.Forward: _forward,
    idlast.Interface: _interface,
    idlast.Struct: _struct,
    idlast.Typedef: _typedef,
    idlast.Union: _union,
}


def declare(unit, declarations):
    for declaration in declarations:
        _WRITERS[type(declaration)](unit, declaration)
        unit.gap()
