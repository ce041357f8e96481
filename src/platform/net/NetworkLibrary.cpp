#include "platform/net/NetworkLibrary.h"

#include "platform/OwnLibrary.h"
#include "platform/net/NetworkReply.h"

// Here, beside the library's door that every program using the network
// links, so that the programs always carry the replies' class for the library.
NetworkReply::~NetworkReply() = default;

namespace {
LazyOwnLibrary& library() {
  static LazyOwnLibrary l("libwenlo_network.so", "WENLO_NETWORK_LIBRARY", "wenloNetworkFunctions",
                          "no network stack: nothing is sent or received");
  return l;
}
}  // namespace

const NetworkFunctions* NetworkLibrary::functions() { return library().functions<NetworkFunctions>(); }

const NetworkFunctions* NetworkLibrary::functionsIfLoaded() {
  return library().isLoaded() ? library().functions<NetworkFunctions>() : nullptr;
}
