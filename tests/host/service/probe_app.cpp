// A stand-in app library for the whole-program test of the core bridge: it drives the core and
// status channels of the real host program the way the app does, prints each answer and event on
// standard output ("probe: ..."), then puts an item into the window so that the host shows it
// (and, in the test, closes it).

#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/engine_handle.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

namespace {

using velmora::engine::EncodableList;
using velmora::engine::EncodableMap;
using velmora::engine::EncodableValue;
using velmora::engine::MethodResponse;

const char* kConfig =
    R"({"outbounds": [{"type": "direct", "tag": "direct"}, {"type": "selector", "tag": "Proxy",)"
    R"( "outbounds": ["direct"]}], "route": {"final": "Proxy"}})";

void print(const std::string& line) {
  std::fprintf(stdout, "probe: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string describe(const EncodableValue& value) {
  if (value.isNull()) return "null";
  if (const bool* b = value.getIf<bool>()) return *b ? "true" : "false";
  if (const std::string* s = value.getIf<std::string>()) return *s;
  if (const EncodableValue* data = value.find("data")) return "status " + describe(*data);
  return "<value>";
}

std::string describe(const MethodResponse& r) {
  if (r.kind == MethodResponse::Kind::Success) return describe(r.value);
  if (r.kind == MethodResponse::Kind::Error) return "error " + r.errorCode;
  return "not implemented";
}

struct Probe {
  velmora::engine::EngineHandle* engine;
  std::unique_ptr<velmora::engine::MethodChannel> core;
  std::unique_ptr<velmora::engine::EventChannel> status;
  std::deque<std::pair<std::string, EncodableValue>> calls;

  void next() {
    if (calls.empty()) {
      print("done");
      // Content in the window: the host shows it on the next frame.
      auto* item = new QQuickItem();
      item->setParentItem(engine->window()->contentItem());
      return;
    }
    auto [method, args] = calls.front();
    calls.pop_front();
    core->invokeMethod(method, args, [this, method](const MethodResponse& r) {
      print(method + " -> " + describe(r));
      next();
    });
  }
};

EncodableValue startArgs(const char* config) {
  return EncodableValue(EncodableMap{{EncodableValue("config"), EncodableValue(config)}});
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int velmora_app_main(
    velmora::engine::EngineHandle* engine, int, const char* const*) {
  static Probe probe;  // lives until the process ends, like the app
  probe.engine = engine;
  probe.core = std::make_unique<velmora::engine::MethodChannel>(engine->messenger(),
                                                                "com.tarnwick.velmora/core");
  probe.status = std::make_unique<velmora::engine::EventChannel>(engine->messenger(),
                                                                 "com.tarnwick.velmora/status");
  probe.calls = {
      {"getQrkStatus", {}},
      {"isUACEnabled", {}},
      {"getLogFilePath", {}},
      {"getRuleSetDir", {}},
      {"selectOutbound",
       EncodableValue(EncodableMap{{EncodableValue("groupTag"), EncodableValue("DomesticSplit")},
                                   {EncodableValue("outboundTag"), EncodableValue("direct")}})},
      {"startQrk", EncodableValue(EncodableList{})},
      {"startQrk", EncodableValue(EncodableMap{})},
      {"startQrk", startArgs("{}")},
      {"startQrk", startArgs(kConfig)},
      {"getQrkStatus", {}},
      {"stopQrk", {}},
      {"startQrk", startArgs(kConfig)},  // left running: closing the window stops it
  };
  probe.status->listen(
      EncodableValue(),
      {[](const EncodableValue& event) { print("event " + describe(event)); }, {}, {}},
      [](const MethodResponse& r) {
        print("listen -> " + describe(r));
        probe.next();
      });
  return 0;
}
