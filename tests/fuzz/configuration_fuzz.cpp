// The input is a series of configuration messages for one server, a bag text to a line.

#include <limits>
#include <random>

#include "bag_tree.h"
#include "harness.h"
#include "platform/base/string_helper.h"
#include "veklibhelper/quvafactory2.h"
#include "veklibhelper/wireob_holder.h"

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace Veklibhelper500::ZQConfigHelper;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t room);

namespace fuzz {
namespace {

template <class T>
std::int32_t RefuseEmpty(T& value, void*) {
  return value == T() ? 1 : 0;
}

// A server that reads all that it is given, and publishes what it has applied.
class Server : public QUVASimpleFactory2 {
 public:
  explicit Server(CORBA_ORB* orb)
      : QUVASimpleFactory2(orb, u"alpha", u"job", {}, {}, {}, {}, {}, {}, {}, false) {}

  void AskForObjects() {
    Records records;
    Records3 records3;
    getParentServiceObjects(records);
    getParentContainerObject(records3);
    lookupSmartServerObjectsByCUID({u"a", u"s"}, {}, records3);
    getServiceEdge(u"A");
  }

 private:
  void ZQConfigChangeNotification() override {
    const CSmartRefCountPtr<ZQConfigReader> desired(getConfigReader({}));
    const CSmartRefCountPtr<ZQConfigActualReader> lastGood(getConfigActualReader({}));
    StackZQConfigActualBuilder services(*this, kServiceEdge, {});
    StackZQConfigActualBuilder containers(*this, kContainerEdge, {});

    ZQArray<SWCharString> serviceNames, containerNames;
    desired->getServiceNames(serviceNames);
    desired->getContainerNames(containerNames);
    bool isValid = true;
    for (const SWCharString& name : serviceNames) {
      isValid &= Apply({desired->getServiceParams(name), lastGood->getServiceParams(name)},
                       services.setParamSet(name));
    }
    for (const SWCharString& name : containerNames) {
      const ZQConfigParamSetUnion params(desired->getContainerParams(name),
                                         lastGood->getContainerParams(name));
      isValid &= params.buildParamSetFromDesired(containers.setParamSet(name)) ||
                 params.buildParamSetFromLastGood(containers.setParamSet(name));
    }
    publishConfiguration(services, containers, isValid);
  }

  bool Apply(const ZQConfigParamSetUnion& params, ZQCABParamSet& actual) {
    PlaceholderMap placeholders;
    getPlaceholderMap(placeholders);
    ZQArray<SWCharString> names;
    params.getParamNames(names);

    bool isValid = true;
    for (const SWCharString& name : names) {
      const bool restart = params.paramLastGoodAndDesiredDiffer(name);
      if (std::int32_t value = 0; params.paramIsLong(name)) {
        isValid &= GetParam(name, params, actual, RefuseEmpty, restart, nullptr, value);
      } else if (double real = 0; params.paramIsDouble(name)) {
        isValid &= GetParam(name, params, actual, RefuseEmpty, restart, 1.0, nullptr, real);
      } else if (SWCharString path; params.paramIsString(name)) {
        isValid &=
            GetPathParam(name, params, actual, placeholders, RefuseEmpty, restart, nullptr, path);
      }
    }
    return isValid;
  }
};

// Null for a message that is refused or out of date.
ZQConfigBagPtr Send(Server& server, const SAsciiString& message) try {
  return server.triggerStateChangeNotifications(MakeRef<CWireObject>(message).Get());
} catch (Server::STATE_ERROR) {
  return nullptr;
} catch (const CWireObject::PropError&) {
  return nullptr;
} catch (const std::bad_alloc&) {
  return nullptr;  // How a publication says that the server object has no identity.
}

using HandedOut = std::vector<std::pair<ZQConfigBagPtr, std::string>>;
using Random = std::minstd_rand;

// One of the bags in the tree, and the id of one of its properties, or 0.
std::pair<CWireObject*, int> PickProperty(CWireObject& bag, Random& random) {
  if (bag.GetCount() == 0) return {&bag, 0};
  auto property = bag.GetPropertyIterator();
  for (std::size_t skipped = random() % bag.GetCount(); skipped > 0; --skipped) ++property;
  const int id = property.GetKey();

  TypeHolder::Ptr cell;
  bag.GetWriteProp(id, cell);
  auto* nested = dynamic_cast<WireObjectHolder*>(cell.Get());
  return nested && random() % 6 != 0 ? PickProperty(*nested->value(), random) : std::pair(&bag, id);
}

// Removes, flags or replaces a property, or adds one from elsewhere in the message.
SAsciiString ChangeProperty(const SAsciiString& text, Random& random) {
  constexpr std::int32_t kNumbers[] = {-1, 0, 1, 2, 11, std::numeric_limits<std::int32_t>::max()};
  CWireObject message(text), copy(text);
  const auto [bag, id] = PickProperty(message, random);
  const auto [otherBag, otherId] = PickProperty(copy, random);
  TypeHolder::Ptr cell, other;
  if (!bag->GetWriteProp(id, cell) || !otherBag->GetWriteProp(otherId, other)) return text;

  switch (random() % 5) {
    case 0:
      bag->RemovePropW(id);
      break;
    case 1:
      cell->setPropBit(random() % 2 ? CWireObject::ePropReadOnly : CWireObject::ePropDelete);
      break;
    case 2:
      bag->SetPropW(id, MakeRef<LongHolder>(kNumbers[random() % std::size(kNumbers)]));
      break;
    default:
      bag->SetPropW(random() % 2 ? id : otherId, other);
  }
  return message.MakeURLA();
}

// What the server makes of a message: its response and what it then hands out, each kept in
// `handedOut`.
std::string Handle(Server& server, const SAsciiString& message, HandedOut& handedOut) {
  const ZQConfigBagPtr response = Send(server, message);
  if (response) {
    RequireSame(Tree(CWireObject(response->MakeURLA())), Tree(*response),
                "a response arrives as it was made");
  }
  server.AskForObjects();

  ZQConfigBagPtr services, containers;
  bool unused = false;
  server.getConfigInfo(false, services, containers, unused);
  std::string outcome;
  for (const ZQConfigBagPtr& bag : {response, services, containers}) {
    if (bag) handedOut.emplace_back(bag, Tree(*bag));
    outcome.append(bag ? handedOut.back().second : "none").append("\n");
  }
  return outcome;
}

}  // namespace

void Run(std::string_view input) {
  static CORBA_ORB* const orb = CORBA_ORB_init();
  const OBObjVar<Server> server = new Server(orb);
  const OBObjVar<Server> twin = new Server(orb);

  HandedOut handedOut;
  for (const SAsciiString& message : SplitString(SAsciiString(input), '\n')) {
    const CWireObject read(message);
    const SAsciiString again = read.MakeURLA();
    RequireSame(Tree(CWireObject(again)), Tree(read), "a message's text gives the same message");
    RequireSame(Handle(*twin, again, handedOut), Handle(*server, message, handedOut),
                "a message that is passed on has the same effect");
  }
  for (const auto& [bag, tree] : handedOut) {
    RequireSame(Tree(*bag), tree, "a bag that has been handed out never changes");
  }
}

}  // namespace fuzz

// A change to the bytes mostly breaks the text, and then the model never sees the rest of it.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t room, unsigned seed) {
  fuzz::Random random(seed);
  if (size == 0 || random() % 4 == 0) return LLVMFuzzerMutate(data, size, room);

  const SAsciiString input(std::string_view(reinterpret_cast<const char*>(data), size));
  ZQArray<SAsciiString> messages = SplitString(input, '\n');
  SAsciiString& chosen = messages[random() % messages.size()];
  chosen = fuzz::ChangeProperty(chosen, random);

  SAsciiString changed;
  for (const SAsciiString& message : messages) {
    if (!message.empty()) changed << message << '\n';
  }
  return changed.view().copy(reinterpret_cast<char*>(data), room);
}
