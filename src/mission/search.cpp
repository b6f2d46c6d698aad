/*
 * The empty bodies leave each reference as it was handed over, so a visitor overriding just
 * VisitZone can rewrite zone names while the other names stay untouched.
 */
#include "mission/search.h"

namespace Helper {

void eSearch::VisitZone(eRemapableId&) {}
void eSearch::VisitMids(eMids&) {}
void eSearch::VisitTag(eTag&) {}
void eSearch::VisitTrigger(eRemapableId&) {}
void eSearch::VisitEvent(eRemapableId&) {}
void eSearch::VisitWaypoint(eRemapableId&) {}
void eSearch::VisitSquad(eRemapableId&) {}
void eSearch::VisitVar(eRemapableId&) {}
void eSearch::VisitCamera(eRemapableId&) {}
void eSearch::VisitCommand(std::string_view) {}
void eSearch::VisitText(const std::string&) {}
void eSearch::PushContext(int32_t) {}
void eSearch::PopContext() {}

}  // namespace Helper
