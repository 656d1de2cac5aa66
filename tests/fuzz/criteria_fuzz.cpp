// The input is a server spec's criterion, in UTF-8.

#include "harness.h"
#include "vekframework/QBSet.h"
#include "vekframework/query/QueryEngine.h"
#include "vekframework/query/QueryParser.h"
#include "veklibhelper/wireob.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace fuzz {
namespace {

void WriteAndParseAgain(const AbstractOperator& op) {
  const ZQArray<SWCharString> operands = op.getArguments();
  const bool isCall = op.getType() == AbstractOperator::kFunctionCall;
  SWCharString text = SWCharString(u"'")
                      << operands[0] << (isCall ? u"','" : u"'='") << operands[1] << u'\'';
  if (isCall) text = SWCharString(op.getName()) << u'(' << text << u')';

  OperatorPtr again;
  Require(QueryParser::parse(text, again) && again->getType() == op.getType() &&
              again->getName() == op.getName() && again->getArguments() == operands,
          "a criterion means the same with its operands in quotes");
}

void SelectServer(const OperatorPtr& op) {
  QBQueryPtr query = MakeRef<QBQuery>();
  Require(QueryEngine::evaluate(op, query), "what is parsed can be evaluated");

  const int id = CWireObject::LookupProperty(QueryEngine::getPropertyName(op));
  const SWCharString value = op->getArguments()[1];
  const BagPtr wanted = MakeRef<CPropWireObject>(), other = MakeRef<CPropWireObject>();
  wanted->SetPropString(id, value);
  other->SetPropString(id, value + u'x');

  QBSet scanned, indexed({id});
  for (QBSet* servers : {&scanned, &indexed}) {
    servers->addAll({wanted, other});
    BagSet found;
    Require(servers->query(query, found) && found == BagSet{wanted},
            "a criterion selects the server that has its value, and no other");
  }
}

}  // namespace

void Run(std::string_view input) {
  OperatorPtr op;
  if (!QueryParser::parse(ToSWCharString(SAsciiString(input)), op)) {
    return Require(!op, "a refused criterion gives no operator");
  }
  Require(op->getArguments().size() == 2, "a criterion has two operands");
  WriteAndParseAgain(*op);
  SelectServer(op);
}

}  // namespace fuzz
