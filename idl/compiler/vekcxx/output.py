"""The header and the source file that a product writes."""

import contextlib
import os


class Text:
    """C++ text, indented by the blocks that are open."""

    def __init__(self):
        self._lines = []
        self._depth = 0

    def line(self, *lines):
        self._lines += ["  " * self._depth + each for each in lines]

    def label(self, access):
        self._lines.append("  " * (self._depth - 1) + f" {access}:")

    def gap(self):
        if self._lines and self._lines[-1] and not self._lines[-1].endswith(("{", ":")):
            self._lines.append("")

    @contextlib.contextmanager
    def block(self, head, end="}"):
        self.line(head + " {")
        self._depth += 1
        yield
        self._depth -= 1
        self.line(end)

    def function(self, head, statement):
        with self.block(head):
            self.line(statement)

    def includes(self, paths):
        self.gap()
        self.line(*(f'#include "{path}"' for path in paths))
        self.gap()

    def __str__(self):
        return "\n".join(self._lines).rstrip() + "\n"


class Unit:
    """<name>.h, which others include as "idl/<name>.h", and <name>.cpp."""

    def __init__(self, ast, name, header_includes, source_includes):
        self.name = name
        self.header = Text()
        self.source = Text()

        notice = f"// Generated from {os.path.basename(ast.file())}. Do not edit."
        self.header.line(notice, "", "#pragma once")
        self.header.includes(header_includes)
        self.source.line(notice)
        self.source.includes([f"idl/{name}.h"] + source_includes)

    def gap(self):
        self.header.gap()
        self.source.gap()

    def function(self, head, statement):
        """An exported function outside any class."""
        self.header.line(f"VEK_API {head};")
        self.source.function(head, statement)

    def method(self, owner, result, declarator, statement, prefix="", suffix=""):
        """A member of the class `owner`. Only its declaration gets `prefix` and `suffix`."""
        self.header.line(f"{prefix}{result} {declarator}{suffix};")
        self.source.function(f"{result} {owner}::{declarator}", statement)

    def files(self):
        return {f"{self.name}.h": str(self.header), f"{self.name}.cpp": str(self.source)}
