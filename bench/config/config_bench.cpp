// Cost of the preparation before a start on a large configuration: 5,000 outbounds (nodes, one
// automatic group per zone, "auto", "Proxy", "direct-out", "DomesticSplit"), 300 route rules and
// 40 remote rule sets whose local files are present. The figure is the time of prepareCoreConfig
// divided by the time nlohmann alone takes to parse and serialise the same JSON text (the
// ordered document the app uses), medians of several runs. Node selection's own step is not
// plugged in (its cost belongs to node selection); --with-hook plugs in one that hands the text
// back unchanged, to show the cost of handing the text over.
//
//   velmora_bench_config [--runs N] [--with-hook]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/tunnel/config/config_document.h"
#include "app/tunnel/config/config_preparation.h"
#include "app/tunnel/config/connect_decision_hook.h"
#include "app/tunnel/config/rule_set_files.h"

namespace {

using velmora::tunnel::ConfigDocument;

constexpr int kOutbounds = 5000;
constexpr int kZones = 60;
constexpr int kRules = 300;
constexpr int kRuleSets = 40;

ConfigDocument makeConfiguration() {
  ConfigDocument outbounds = ConfigDocument::array();
  const int groups = kZones + 4;  // zones, auto, Proxy, direct-out, DomesticSplit
  // 60 zones and 4 more groups make 64, which leaves 4936 nodes. The 4 must match the outbounds
  // added after the zones, or the total is no longer kOutbounds.
  const int nodes = kOutbounds - groups;
  std::vector<std::vector<std::string>> zones(kZones);
  std::vector<std::string> all;
  for (int i = 0; i < nodes; ++i) {
    const std::string tag = "node-" + std::to_string(i);
    const std::string host =
        "n" + std::to_string(i) + ".zone" + std::to_string(i % kZones) + ".nodes.tarnwick.example";
    // One node in three is vless, and the ports run from 443 to 449.
    outbounds.push_back({{"type", i % 3 == 0 ? "vless" : "trojan"},
                         {"tag", tag},
                         {"server", host},
                         {"server_port", 443 + i % 7},
                         {"password", "d38fb172f6d10bee3ea7d1314b2bce85"},
                         {"tls",
                          {{"enabled", true},
                           {"server_name", host},
                           {"alpn", {"h2", "http/1.1"}},
                           {"utls", {{"enabled", true}, {"fingerprint", "chrome"}}}}}});
    // The same remainder picks the zone in the host name. 4936 nodes over 60 zones give zones 0 to
    // 15 83 members each and the others 82.
    zones[i % kZones].push_back(tag);
    all.push_back(tag);
  }
  std::vector<std::string> zoneTags;
  for (int z = 0; z < kZones; ++z) {
    zoneTags.push_back("Zone" + std::to_string(z) + "_Auto");
    outbounds.push_back({{"type", "urltest"},
                         {"tag", zoneTags.back()},
                         {"outbounds", zones[z]},
                         {"url", "https://www.gstatic.com/generate_204"},
                         {"interval", "3m"}});
  }
  // Every node is listed a second time here, so the urltest groups hold 9872 member entries
  // together.
  outbounds.push_back(
      {{"type", "urltest"}, {"tag", "auto"}, {"outbounds", all}, {"interval", "3m"}});
  // The selector offers 61 choices: "auto" and the 60 zone groups.
  std::vector<std::string> choices{"auto"};
  choices.insert(choices.end(), zoneTags.begin(), zoneTags.end());
  outbounds.push_back({{"type", "selector"}, {"tag", "Proxy"}, {"outbounds", choices}});
  outbounds.push_back({{"type", "direct"}, {"tag", "direct-out"}});
  outbounds.push_back(
      {{"type", "selector"}, {"tag", "DomesticSplit"}, {"outbounds", {"Proxy", "direct-out"}}});

  ConfigDocument ruleSets = ConfigDocument::array();
  for (int r = 0; r < kRuleSets; ++r) {
    // The number in the tag and the URL is also in the name of the file that main writes; keep the
    // three in step.
    ruleSets.push_back({{"tag", "set-" + std::to_string(r)},
                        {"type", "remote"},
                        {"format", "binary"},
                        {"url", "https://rules.tarnwick.example/v1/set-" + std::to_string(r) +
                                    ".srs?channel=stable"},
                        {"download_detour", "direct-out"},
                        {"update_interval", "1d"}});
  }
  ConfigDocument rules = ConfigDocument::array();
  for (int r = 0; r < kRules; ++r) {
    // 300 rules over 40 sets use sets 0 to 19 eight times and the rest seven times. The suffixes
    // differ in each rule, and odd rules go to DomesticSplit.
    rules.push_back(
        {{"rule_set", {"set-" + std::to_string(r % kRuleSets)}},
         {"domain_suffix", {".example" + std::to_string(r), ".test" + std::to_string(r)}},
         {"outbound", r % 2 ? "DomesticSplit" : "Proxy"}});
  }
  return {{"log", {{"level", "warn"}, {"timestamp", true}}},
          {"dns",
           {{"servers",
             {{{"tag", "remote"}, {"address", "https://1.1.1.1/dns-query"}, {"detour", "Proxy"}},
              {{"tag", "local"}, {"address", "223.5.5.5"}, {"detour", "direct-out"}}}},
            {"final", "remote"}}},
          {"inbounds", {{{"type", "tun"}, {"tag", "tun-in"}, {"auto_route", true}}}},
          {"outbounds", outbounds},
          {"route", {{"rule_set", ruleSets}, {"rules", rules}, {"final", "Proxy"}}},
          {"experimental", {{"cache_file", {{"enabled", true}}}}}};
}

class PassThrough : public velmora::tunnel::ConnectDecisionHook {
 public:
  // The text is taken by value, so the coroutine holds its own string for as long as it runs.
  QCoro::Task<QString> prepareConnectConfig(QString config, QString) override { co_return config; }
};

// Works on a copy, so the caller's run order is kept. An even count averages the middle two: 4, 1,
// 3, 2 gives 2.5. The list must not be empty, which main ensures with at least one run.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int runs = 15;
  // Installed by pointer, so it is declared here to outlive every preparation below.
  PassThrough hook;
  for (int i = 1; i < argc; ++i) {
    // A value that is not a number reads as 0 and is raised to one run.
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (std::string(argv[i]) == "--with-hook") velmora::tunnel::ConnectDecisionHook::install(&hook);
  }

  // The folder is removed when main returns, so everything that reads from it must be done by
  // then.
  QTemporaryDir dir;
  const QString rules = dir.path() + "/rules";
  QDir().mkpath(rules);
  for (int r = 0; r < kRuleSets; ++r) {
    // The file closes at the end of each turn, which flushes its content before any preparation
    // starts.
    QFile f(rules + "/set-" + QString::number(r) + ".srs");
    f.open(QIODevice::WriteOnly);
    f.write("SRS\x01 bench rule set\n");
  }
  // This is a reference to shared state, so the functions set here must be in place before the
  // first run.
  auto& env = velmora::tunnel::RuleSetFiles::environment();
  // A coroutine lambda reads its captures from the closure itself, which therefore has to outlive
  // the call; storing it in the environment does that.
  env.ruleSetDir = [rules]() -> QCoro::Task<std::optional<QString>> { co_return rules; };
  env.preferences = [] { return nullptr; };
  env.assetsDir = [path = dir.path()] { return path; };

  // Building the text and encoding it happen once, outside both timings. The baseline parses the
  // plain text, while the preparation is given the Base64 form.
  const std::string text = velmora::tunnel::compactJson(makeConfiguration());
  const QString transport = QString::fromLatin1(QByteArray::fromStdString(text).toBase64());

  std::vector<double> baseline, preparation;
  // The sizes add up to a value the exit code depends on, so the timed work cannot be optimised
  // away.
  size_t sink = 0;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer t;
    t.start();
    // This document lives until the end of the turn, so freeing it is in neither figure.
    ConfigDocument parsed = ConfigDocument::parse(text);
    sink += parsed.dump().size();
    baseline.push_back(t.nsecsElapsed() / 1e6);

    t.restart();
    std::optional<QString> out;
    // The callback writes to a local by reference, which holds because the loop below does not
    // leave the scope until the result is there. Events must be processed meanwhile, or a
    // suspended preparation could not resume.
    velmora::tunnel::prepareCoreConfig(transport, false, QString()).then([&](QString s) {
      out = std::move(s);
    });
    while (!out) QCoreApplication::processEvents();
    preparation.push_back(t.nsecsElapsed() / 1e6);
    sink += out->size();
  }
  const double b = median(baseline), p = median(preparation);
  std::printf("configuration: %d outbounds, %d rules, %d rule sets, %zu bytes of JSON\n",
              kOutbounds, kRules, kRuleSets, text.size());
  std::printf("nlohmann parse + serialise: median %.2f ms over %d runs\n", b, runs);
  std::printf("prepareCoreConfig:          median %.2f ms over %d runs\n", p, runs);
  std::printf("ratio: %.2f (goal: at most 2)\n", p / b);
  // The exit code is 0 once any output was produced; a ratio above the goal does not change it.
  return sink == 0;
}
