#include "platform/base/internal/resource_texts.h"

#include <algorithm>
#include <functional>

namespace Nimbra500 {
namespace {

struct Row {
  std::uint32_t id;
  const char* text;
};

// In order of id, worded for an operator. "%1", "%2" and so on stand for the arguments.
constexpr Row kTexts[] = {
    {33000, "%1"},
    {34200, "%1"},
    {34201, "The server cannot start (%1): %2 "},
    {34700, "A call to a server failed: %1"},
    {35730, "%1"},
    {35751, "The administration request was refused: %1"},
    {42010,
     "The session could not be moved to another central server, and no retries are left: %1"},
    {42031, "This service does not support the operation."},
    {42039, "The service has no metric of that name."},
    // Given for both causes.
    {42042, "The service has no such parameters, or the server ran out of memory."},
    {42154, "The call to the server failed for an unknown reason."},
    {42155, "The call to the server had an invalid argument."},
    {42156, "There was not enough memory for the call to the server."},
    {42157, "The call to the server exceeded a limit of the communication layer."},
    {42158,
     "The connection to the server failed. Check that the server is running and can be reached."},
    {42159,
     "The object on the server does not exist, or its reference is not valid. The server may have "
     "been restarted."},
    {42160, "The call to the server was not permitted."},
    {42161,
     "The call to the server could not be completed. The server may be down, busy or unreachable."},
    {42162, "The server does not implement the operation."},
    {42163, "The call to the server carried data of an invalid type."},
    {42164,
     "The server does not know the operation. Client and server may be of different versions."},
    {42165, "There were not enough resources for the call to the server."},
    {42166, "The server could not use its persistent storage."},
    {42167, "Memory could not be freed during the call to the server."},
    {42193, "The server did not answer in time."},
    {42502, "There is not enough memory to complete the operation."},
    {46301, "Socket error"},
    {46302, "The request port could not be opened."},
    {46303, "The name service library could not be loaded."},
    // Follows 46327.
    {46304, " Another server is already registered under this name."},
    {46305, "The server needs a name or a request port, and has neither."},
    {46306, "An unexpected error occurred."},
    {46309, "The name server at %1 cannot be reached."},
    {46310, "Server %1 is registered with the name service."},
    {46327, "The server could not be registered with the name service."},
    // Follows 46327.
    {46330, " The server's name is not valid."},
    {47611, "the proxy reported a general failure"},
    {47612, "the proxy's rules do not allow the connection"},
    {47613, "the network is unreachable"},
    {47614, "the host is unreachable, or the cause is unknown"},
    {47615, "the host refused the connection"},
    {47616, "the connection timed out"},
    {47617, "the proxy does not support the command"},
    {47618, "the proxy does not support the type of address"},
    {47619, "negotiation error 9"},
    {47620, "negotiation error 10"},
    {47621, "negotiation error 11"},
    {47622, "negotiation error 16"},
    {47623, "negotiation error 13"},
    {47624, "negotiation error 14"},
    {47625, "negotiation error 15"},
    {47626, "the proxy rejected the request"},
    {47627, "the proxy cannot reach the client's identification service"},
    {47628, "the client's identification service names another user"},
    {47629, "negotiation error 100"},
    {47630, "SOCKS proxy %1 of the chain did not set up the connection: %2."},
    {47631, "SOCKS proxy %1 of the chain cannot be reached."},
    {48133, "An unknown error occurred."},
    {48160, "An object could not be processed (server error 7680)."},
    {48161, "An object could not be processed (server error 7681)."},
    // Each line of %1 starts with its line break.
    {48162, "Some objects of the batch could not be processed.%1"},
    {49600, "Port in use"},
    {50213, "An error of an unknown kind occurred."},
    // This one, 61301 and 61304 get a server, or a reason that ends its line and then a server.
    {61300, "The session with the central server has expired or could not be renewed: %1%2"},
    {61301, "Communication with a server failed: %1%2"},
    {61302, "Server \"%2\" did not provide a usable \"%1\" service."},
    {61303,
     "Server \"%1\" cannot be found. Check its name, and that it is running and can be reached."},
    {61304, "A server refused the request: %1%2"},
    {61305, "The central server did not provide the server groups %1."},
    // A service, a server and a central server, with or without a reason in front.
    {61306, "A server, or the central server of its cluster, could not be reached: %1 %2 %3 %4"},
    {61307, "No server of kind \"%3\" is available (central server \"%1\", cluster \"%2\"). %4"},
    {61308, "The port number in the central server name \"%1\" is not valid."},
    {61309, "The services of server \"%2\" (central server \"%3\") could not be listed: %1"},
    {61310,
     "A call to the service \"%1\" was interrupted and was not repeated. Check whether it took "
     "effect before trying again."},
    {61311, "The service \"%2\" could not be moved to another server: %1"},
    {61312, "A call to the service \"%2\" failed and cannot be repeated: %1"},
    // Follows another text directly.
    {61313, "\nCause: %1Details: %2"},
    {61314, "This process could not reach %1: %2."},
    {61834, "The SSL option %1 is missing."},
    {61835, "The SSL file %1 could not be loaded: %2"},
    {61836, "The SSL private key is not valid, or its passphrase is wrong."},
    {61837, "None of the SSL ciphers can be used."},
    {61838, "An SSL certificate is not valid."},
    {65034,
     "No server of kind \"%3\" is available for the service \"%4\" (central server \"%1\", cluster "
     "\"%2\"). %5"},
    {65249,
     "The canonical name %1 and the host name %2 have different addresses. Host name:%3. Canonical "
     "name:%4. Check the host's name resolution."},
    {65280, "Listening ports of %1"},
    {65281, "Listening on: %1"},
    {65282, "Resolved to: %1"},
    {65283, "Could not listen on: %1"},
    {65285, "Request port"},
};

static_assert(std::ranges::adjacent_find(kTexts, std::greater_equal(), &Row::id) ==
                  std::end(kTexts),
              "each id once, in rising order");

}  // namespace

const char* FindBuiltInText(std::uint32_t id) {
  const Row* const row = std::ranges::lower_bound(kTexts, id, {}, &Row::id);
  return row != std::end(kTexts) && row->id == id ? row->text : nullptr;
}

}  // namespace Nimbra500
