// The order that asks the actor's state machine for a state by a request
// name and runs until the machine fulfils it: the request is repeated every
// quant (so it ends with the order), owned, with the owner "none".
//
// Saved as {eFsmRequest "<name>"}; the name is read lower-cased.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class eFsmRequest : public eSingleOrder {
 public:
  static tRef<eFsmRequest> Create(const eTag& name);

  eFsmRequest() = default;
  explicit eFsmRequest(const eTag& name) : name_(name) {}

  const char* GetClassName() const override { return "eFsmRequest"; }
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  // "<name>"
  void GetDebugText(std::string& text) const override;
  int32_t Step(int32_t phase) override;

  const eTag& GetName() const { return name_; }

 private:
  eTag name_;
};

}  // namespace Order
