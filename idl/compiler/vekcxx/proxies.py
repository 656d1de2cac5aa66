"""Fail-over proxies: classes that have the interface of a stub, and send each operation through the
loop in proxies/call_loop.h."""

import sys

from . import mapping, output, tree

_NAMESPACE = "VEKSERVICES_NAMESPACE"

_CONTRACT = """\
// A proxy calls the current stub of `m_managedSvc`. After a failure that the stub helper calls
// recoverable, it has the service replace its stub and calls again, so a server may run a call
// twice. What cannot be overcome is thrown as a VEKFrameworkException, and then the out parameters
// are as they were.
//
// The owner sets `m_managedSvc` to a service whose helper narrows to the proxy's base class. From
// then on any thread may call the proxy, and any number of proxies may share a service."""


def _override(unit, interface, name, owner, operation):
    arguments = [
        "{m_managedSvc, m_lastError, kTraceSource}",
        f"&{tree.cpp_name(owner)}::{operation.name}",
        *(each.name for each in operation.parameters),
    ]
    call = f"Veklibhelper500::CallWithFailOver<{tree.cpp_name(interface)}>"
    unit.header.line(f"{mapping.signature(operation)} override;")
    unit.source.function(
        mapping.signature(operation, name), f"return {call}({', '.join(arguments)});"
    )


def _proxy(unit, interface):
    stub = tree.cpp_name(interface)
    name = f"{stub}Proxy"
    with unit.header.block(f"class VEK_API {name} : public {stub}", "};"):
        unit.header.label("public")
        for owner, operation in tree.all_operations(interface):
            _override(unit, interface, name, owner, operation)
        unit.gap()
        unit.header.line("Veklibhelper500::ManagedServicePtr m_managedSvc;")
        unit.gap()
        unit.header.label("protected")
        unit.header.line("Nimbra500::SWCharString m_lastError;")
    unit.gap()


def _chosen(ast, names):
    declared = {each.identifier(): each for each in tree.interfaces(ast)}
    for name in names:
        if name not in declared:
            sys.exit(f"{ast.file()}: error: there is no interface '{name}'")
    return [declared[name] for name in names]


def generate(ast, name, interfaces):
    """<name>.h and <name>.cpp, for `interfaces`: unscoped names with "+" between them."""
    includes = [f"idl/{tree.module_name(ast.file())}.h", "vekframework/ManagedService.h"]
    unit = output.Unit(ast, name, includes, ["proxies/call_loop.h"])
    unit.header.line(*_CONTRACT.splitlines())
    unit.source.line(f'static constexpr char kTraceSource[] = "{name}";')
    unit.gap()
    with unit.header.block(f"namespace {_NAMESPACE}"), unit.source.block(f"namespace {_NAMESPACE}"):
        for interface in _chosen(ast, interfaces.split("+")):
            _proxy(unit, interface)
    return unit
