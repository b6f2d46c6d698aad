// The option "mods" while no user profiles exist: a server of its own holds
// the list in memory, so that the mods can be applied and the option written
// through the same reflected path the profiles will serve.
#include <vector>

#include "core/tags.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "startup/services.h"

namespace Startup {
namespace {

class eStandInOptions : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "options"; }
  void DDA_Handle() override { DDA::Parameter<std::vector<eStringKey>>("mods", &mods_); }

 private:
  std::vector<eStringKey> mods_;
};

}  // namespace

DDA::eServer& StandInOptions() {
  static eStandInOptions options;
  return options;
}

}  // namespace Startup
