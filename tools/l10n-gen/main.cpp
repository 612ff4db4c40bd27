// l10n-gen: checks the catalogue data (messages.json and one file per language) and writes the
// C++ catalogue classes. Any fault in the data stops it with a non-zero exit and one line per
// fault naming the file, the message and what is wrong.
//
//   l10n-gen --schema messages.json --data-dir DIR --out-dir OUT [--allow-missing]
//   l10n-gen --schema messages.json --data-dir DIR --only de,zh_SG
//
// --only checks English and the named files alone (zh_SG is checked against zh) and writes
// nothing: a translator's check of one file.
//
// --allow-missing (development builds only) lets a missing or faulty language file fall back
// to the English texts; every such fallback is reported as a warning.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "catalogue.h"
#include "emit.h"

namespace fs = std::filesystem;
using namespace l10ngen;

namespace {

int usage() {
  std::cerr << "usage: l10n-gen --schema messages.json --data-dir DIR --out-dir OUT "
               "[--allow-missing]\n"
               "       l10n-gen --schema messages.json --data-dir DIR --only CODE[,CODE...]\n";
  return 2;
}

// Writes only when the contents change, so unchanged classes are not rebuilt.
bool writeIfChanged(const fs::path& path, const std::string& contents) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::stringstream old;
      old << in.rdbuf();
      if (old.str() == contents) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  return static_cast<bool>(out);
}

Language englishFallback(const Language& english, const std::string& code) {
  Language lang = english;
  lang.code = code;
  lang.fallback = true;
  if (code == "zh_SG") lang.values.clear();  // inherits whatever zh holds
  return lang;
}

}  // namespace

int main(int argc, char** argv) {
  std::string schemaPath, dataDir, outDir, only;
  bool allowMissing = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--allow-missing") {
      allowMissing = true;
    } else if ((a == "--schema" || a == "--data-dir" || a == "--out-dir" || a == "--only") &&
               i + 1 < argc) {
      (a == "--schema"     ? schemaPath
       : a == "--data-dir" ? dataDir
       : a == "--out-dir"  ? outDir
                           : only) = argv[++i];
    } else {
      return usage();
    }
  }
  if (schemaPath.empty() || dataDir.empty() || (outDir.empty() == only.empty())) return usage();

  Diagnostics diag;
  auto schema = readSchema(schemaPath, diag);
  if (!schema) {
    for (const auto& e : diag.errors) std::cerr << "l10n-gen: error: " << e << "\n";
    return 1;
  }

  std::map<std::string, Language> languages;
  auto pathOf = [&](const std::string& code) {
    return (fs::path(dataDir) / (code + ".json")).string();
  };

  // English first: it gives every other file the placeholder order.
  auto english = readLanguage(*schema, "en", pathOf("en"), nullptr, nullptr, diag);
  if (!english) {
    for (const auto& e : diag.errors) std::cerr << "l10n-gen: error: " << e << "\n";
    return 1;
  }
  languages["en"] = *english;

  std::vector<std::string> order = schema->languages;
  if (!only.empty()) {
    std::vector<std::string> chosen;
    std::stringstream list(only);
    for (std::string code; std::getline(list, code, ',');) {
      if (std::find(order.begin(), order.end(), code) == order.end()) {
        std::cerr << "l10n-gen: error: " << code << " is not a language of messages.json\n";
        return 2;
      }
      chosen.push_back(code);
    }
    if (std::find(chosen.begin(), chosen.end(), "zh_SG") != chosen.end() &&
        std::find(chosen.begin(), chosen.end(), "zh") == chosen.end())
      chosen.push_back("zh");
    order = chosen;
  }
  // zh before zh_SG: the simplified file is checked against the traditional one.
  std::stable_partition(order.begin(), order.end(),
                        [](const std::string& c) { return c != "zh_SG"; });
  std::vector<std::string> fellBack;
  for (const auto& code : order) {
    if (code == "en") continue;
    const std::string path = pathOf(code);
    const Language* traditional = nullptr;
    if (code == "zh_SG") {
      auto zh = languages.find("zh");
      if (zh == languages.end()) {
        diag.error(path, "", "cannot be checked while zh.json is faulty or missing");
        continue;
      }
      traditional = &zh->second;
    }
    if (!fs::exists(path)) {
      if (!allowMissing) {
        diag.error(path, "", "missing language file (every language of messages.json is required)");
        continue;
      }
      languages[code] = englishFallback(*english, code);
      fellBack.push_back(code);
      continue;
    }
    Diagnostics local;
    auto lang = readLanguage(*schema, code, path, &*english, traditional, local);
    diag.warnings.insert(diag.warnings.end(), local.warnings.begin(), local.warnings.end());
    if (lang) {
      languages[code] = std::move(*lang);
    } else if (allowMissing) {
      for (const auto& e : local.errors) diag.warnings.push_back(e);
      diag.warning(path, "", "faulty; the " + code + " class uses the English texts");
      languages[code] = englishFallback(*english, code);
      fellBack.push_back(code);
    } else {
      diag.errors.insert(diag.errors.end(), local.errors.begin(), local.errors.end());
    }
  }

  for (const auto& w : diag.warnings) std::cerr << "l10n-gen: warning: " << w << "\n";
  if (!diag.errors.empty()) {
    for (const auto& e : diag.errors) std::cerr << "l10n-gen: error: " << e << "\n";
    std::cerr << "l10n-gen: " << diag.errors.size() << " fault(s); no code written\n";
    return 1;
  }

  if (!only.empty()) return 0;
  const Files files = emitAll(*schema, languages);
  std::error_code ec;
  fs::create_directories(outDir, ec);
  for (const auto& [name, contents] : files) {
    if (!writeIfChanged(fs::path(outDir) / name, contents)) {
      std::cerr << "l10n-gen: error: cannot write " << (fs::path(outDir) / name).string() << "\n";
      return 1;
    }
  }
  if (!fellBack.empty()) {
    std::cerr << "l10n-gen: warning: missing or faulty, English texts used for:";
    for (const auto& c : fellBack) std::cerr << " " << c;
    std::cerr << "\n";
  }
  return 0;
}
