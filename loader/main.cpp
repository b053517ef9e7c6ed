// ZVSLoader: starts the interception service through the services host and ends. The result
// is not looked at: a service that already runs, or a host that is not there, shows nothing.
#include "platform/services/services.h"

int main() {
  ActivateService(u"Zorvex", 0);
  return 0;
}
