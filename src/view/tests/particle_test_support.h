// What the particle tests share: a service entry bound to a test double for
// as long as the binding lives, and reading a particle system part from text.
#pragma once

#include <string>
#include <utility>

#include "io/resource.h"
#include "testsupport/io/text_data.h"

namespace ViewTests {

template <class Service>
class eBoundService {
 public:
  eBoundService(Service& service, typename Service::eFunction function) : service_(service) {
    service_.Bind(std::move(function));
  }
  ~eBoundService() { service_.Bind({}); }
  eBoundService(const eBoundService&) = delete;
  eBoundService& operator=(const eBoundService&) = delete;

 private:
  Service& service_;
};

// The part loaded from the blocks of the text ("{Damping 0.5} ...").
template <class Part>
tRef<Part> PartOf(const std::string& text) {
  tRef<Part> part(new Part(), kAdoptRef);
  IoTests::eTextReader reader(text);
  part->Load(*reader);
  return part;
}

}  // namespace ViewTests
