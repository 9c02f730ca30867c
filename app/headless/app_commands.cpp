/*
 * Adds the script commands that act on the game's services or check them: the network state,
 * opened addresses, analytics events, adverts and the consent form. Each entry gives the smallest
 * and largest argument count, a usage text and a handler that reads its words from the parsed
 * line. A handler returns a malformed outcome when the command is badly written or cannot apply to
 * this run, and a failed one when the game's state or answer is not what the script asked for.
 */
#include "app/headless/app_commands.h"

#include "services/ads/simulated_ads_sdk.h"
#include "services/analytics/analytics_log.h"
#include "services/consent/consent_platform.h"
#include "services/system/system_services.h"

namespace tarn::app {

using headless::Context;
using headless::Outcome;

// The handlers keep game by reference, so it must outlive the runner that they are added to.
void addAppCommands(headless::Runner& r, Game& game) {
  r.add("online", {1, 1, "online true|false", [&game](Context& c) {
                     auto v = headless::parseBool(c.line.args[0].text);
                     if (!v) return Outcome::malformed("online takes true or false");
                     // True becomes a local network connection, the same value that Game sets when
                     // its online option is on.
                     game.system().network().setOverride(*v ? Reachability::ViaLocalAreaNetwork
                                                            : Reachability::NotReachable);
                     return Outcome::ok();
                   }});
  r.add("expect url", {1, 1, "expect url \"ADDRESS\"", [&game](Context& c) {
                         // The list is null when the opener does not record, and that is told
                         // apart from an address that was never opened.
                         auto* rec = game.system().recordedUrls();
                         if (!rec) return Outcome::malformed("expect url needs the headless runner's recording opener");
                         const std::string& want = c.line.args[0].text;
                         // Any earlier opening counts, whatever came after it, but the text must
                         // match exactly.
                         for (auto& u : rec->opened())
                           if (u == want) return Outcome::ok();
                         // The empty test has to come first, because back() on an empty list is
                         // undefined.
                         std::string got = rec->opened().empty() ? "none" : "\"" + rec->opened().back() + "\" last";
                         return Outcome::failed("the address \"" + want + "\" opened: found " +
                                                std::to_string(rec->opened().size()) + " opened, " + got);
                       }});
  r.add("expect event", {1, 2, "expect event \"NAME\" [COUNT]", [&game](Context& c) {
                           const std::string& want = c.line.args[0].text;
                           size_t n = game.analytics().count(want);
                           // With COUNT the number must match exactly: three logged events fail a
                           // COUNT of 2, and COUNT 0 checks that there were none. Without COUNT
                           // one event or more is enough.
                           if (c.line.args.size() > 1) {
                             auto k = headless::parseInt(c.line.args[1].text);
                             if (!k) return Outcome::malformed("COUNT must be a whole number");
                             if (n != size_t(*k))
                               return Outcome::failed("event \"" + want + "\" " + c.line.args[1].text +
                                                      " times: found " + std::to_string(n));
                           } else if (n == 0) {
                             return Outcome::failed("an analytics event \"" + want + "\": found none");
                           }
                           return Outcome::ok();
                         }});
  // The player's part of an advert on screen and of the consent form.
  r.add("ad", {1, 1, "ad watch|close|fail|click", [&game](Context& c) {
                 const std::string& w = c.line.args[0].text;
                 // The word is checked here so that a misspelt action is malformed, while a known
                 // action that the SDK turns down is a failure carrying the SDK's own message.
                 if (w != "watch" && w != "close" && w != "fail" && w != "click")
                   return Outcome::malformed("ad takes watch, close, fail or click");
                 if (auto e = game.ads().playerAction(w)) return Outcome::failed(*e);
                 return Outcome::ok();
               }});
  r.add("consent", {1, 1, "consent accept|decline", [&game](Context& c) {
                      const std::string& w = c.line.args[0].text;
                      if (w != "accept" && w != "decline") return Outcome::malformed("consent takes accept or decline");
                      // A returned text is the reason the answer was not taken; an empty optional
                      // means success.
                      if (auto e = game.consent().playerAnswer(w)) return Outcome::failed(*e);
                      return Outcome::ok();
                    }});
  r.add("expect advert", {1, 1, "expect advert true|false", [&game](Context& c) {
                            auto v = headless::parseBool(c.line.args[0].text);
                            if (!v) return Outcome::malformed("expect advert takes true or false");
                            bool on = game.ads().showing().onScreen;
                            if (on != *v) return Outcome::failed(std::string("an advert on screen ") + (*v ? "true" : "false") +
                                                                 ": found " + (on ? "true" : "false"));
                            return Outcome::ok();
                          }});
  r.add("expect form", {1, 1, "expect form true|false", [&game](Context& c) {
                                  auto v = headless::parseBool(c.line.args[0].text);
                                  if (!v) return Outcome::malformed("expect form takes true or false");
                                  bool on = game.consent().formOnScreen();
                                  if (on != *v)
                                    return Outcome::failed(std::string("a consent form on screen ") + (*v ? "true" : "false") +
                                                           ": found " + (on ? "true" : "false"));
                                  return Outcome::ok();
                                }});
}

}  // namespace tarn::app
