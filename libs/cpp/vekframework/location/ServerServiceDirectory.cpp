/*
 * Looks up services with one query, run on the store that WithStore hands to the callback; the
 * rows go to the caller's array in name order.
 */
#include "vekframework/ServerServiceDirectory.h"

using namespace Nimbra500;

namespace Veklibhelper500 {

void ServerServiceDirectory::find(const ServerSpecPtr& spec, const SWCharString& uri,
                                  const SWCharString& selectList, int, BagArray& out) {
  const FailureReport report{
      "Warning - find(): failed to find service info, errorCode:%1, details:%2, server kind:%3",
      "Warning - find(): system exception, reason:%1, server kind: %2", spec->getKind()};
  WithStore(spec, uri, report, [&](const Store& store) {
    SWCharString query = SWCharString(u"SELECT ") << selectList;
    // The leading space keeps the caller's columns apart from the keyword: "A, B" gives "SELECT A,
    // B FROM YT_SYSTEMOBJS" and so on.
    doQuery(store, query << u" FROM YT_SYSTEMOBJS WHERE ZQ_PARENTID = 52 ORDER BY ZQ_NAME ASC",
            out);
  });
}

}  // namespace Veklibhelper500
