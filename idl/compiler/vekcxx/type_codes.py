"""Type codes, as the hexadecimal text of their little-endian CDR encapsulation."""

import struct

from omniidl import idlast, idltype

from . import tree

_UNBOUNDED = 0
_NO_DEFAULT_BRANCH = 0xFFFFFFFF


class _Encapsulation:
    def __init__(self):
        self.octets = bytearray([1])

    def ulong(self, value):
        self.octets += bytes(-len(self.octets) % 4) + struct.pack("<I", value)

    def counted(self, octets):
        self.ulong(len(octets))
        self.octets += octets

    def string(self, text):
        self.counted(text.encode("ascii") + b"\0")

    def complex(self, kind, parameters):
        self.ulong(kind)
        self.counted(parameters.octets)

    def type(self, idl_type):
        if isinstance(idl_type, idltype.Declared):
            self.declaration(idl_type.decl(), idl_type.kind())
        elif isinstance(idl_type, idltype.Sequence):
            parameters = _Encapsulation()
            parameters.type(idl_type.seqType())
            parameters.ulong(_UNBOUNDED)
            self.complex(idltype.tk_sequence, parameters)
        else:
            self.ulong(idl_type.kind())
            if isinstance(idl_type, (idltype.String, idltype.WString)):
                self.ulong(_UNBOUNDED)

    def declaration(self, declaration, kind):
        # Only a forward declaration is looked through: fullDecl would skip a typedef as well.
        if isinstance(declaration, idlast.Forward):
            declaration = declaration.fullDecl()
        parameters = _Encapsulation()
        if kind == idltype.tk_objref and declaration.builtIn():
            parameters.string("IDL:omg.org/CORBA/Object:1.0")
            parameters.string("Object")
        else:
            parameters.string(declaration.repoId())
            parameters.string(tree.idl_name(declaration))
            parameters.contents(declaration)
        self.complex(kind, parameters)

    def contents(self, declaration):
        if isinstance(declaration, idlast.Declarator):
            self.type(declaration.alias().aliasType())
        elif isinstance(declaration, idlast.Enum):
            self.ulong(len(declaration.enumerators()))
            for enumerator in declaration.enumerators():
                self.string(enumerator.identifier())
        elif isinstance(declaration, (idlast.Struct, idlast.Exception)):
            fields = tree.fields(declaration)
            self.ulong(len(fields))
            for name, field_type in fields:
                self.string(name)
                self.type(field_type)
        elif isinstance(declaration, idlast.Union):
            self.type(declaration.switchType())
            self.ulong(_NO_DEFAULT_BRANCH)
            self.ulong(len(declaration.cases()))
            for name, branch_type, label in tree.branches(declaration):
                self.ulong(label.value())
                self.string(name)
                self.type(branch_type)


_KINDS = {
    idlast.Declarator: idltype.tk_alias,
    idlast.Enum: idltype.tk_enum,
    idlast.Exception: idltype.tk_except,
    idlast.Interface: idltype.tk_objref,
    idlast.Struct: idltype.tk_struct,
    idlast.Union: idltype.tk_union,
}


def of_declaration(declaration):
    encapsulation = _Encapsulation()
    encapsulation.declaration(declaration, _KINDS[type(declaration)])
    return encapsulation.octets.hex()


def of_type(idl_type):
    encapsulation = _Encapsulation()
    encapsulation.type(idl_type)
    return encapsulation.octets.hex()
