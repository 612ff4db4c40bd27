#!/usr/bin/env node
// Turns CLDR territory display names into the constant region-name tables of the app.
//
// The generated C++ is committed, so a build never needs Node or npm. To regenerate:
//   mkdir -p /tmp/cldr && cd /tmp/cldr && npm install cldr-localenames-full@46.1.0
//   node tools/region-names/generate.js /tmp/cldr/node_modules/cldr-localenames-full app/l10n/regions
//
// Every table is restricted to one fixed key set (KEYS below); CLDR's other alternative
// forms (e.g. "IO-alt-biot") are not part of a record. The script refuses data whose
// counts differ from what the app expects, so a different CLDR release cannot slip in.
'use strict';
const fs = require('fs');
const path = require('path');

// Table name (used in C++ identifiers and file names), UI language key, CLDR locale.
const TABLES = [
  ['Ar', 'ar', 'ar'], ['Bn', 'bn', 'bn'], ['De', 'de', 'de'], ['En', 'en', 'en'],
  ['Es', 'es', 'es'], ['Fa', 'fa', 'fa'], ['Fil', 'fil', 'fil'], ['Fr', 'fr', 'fr'],
  ['Hi', 'hi', 'hi'], ['Id', 'id', 'id'], ['It', 'it', 'it'], ['Ja', 'ja', 'ja'],
  ['Jv', 'jv', 'jv'], ['Km', 'km', 'km'], ['Ko', 'ko', 'ko'], ['Ms', 'ms', 'ms'],
  ['My', 'my', 'my'], ['Pt', 'pt', 'pt'], ['Ru', 'ru', 'ru'], ['Ta', 'ta', 'ta'],
  ['Te', 'te', 'te'], ['Th', 'th', 'th'], ['Tr', 'tr', 'tr'], ['Ur', 'ur', 'ur'],
  ['Vi', 'vi', 'vi'],
  ['ZhHant', 'zh', 'zh-Hant'],  // the "zh" UI language: traditional script
  ['ZhHans', null, 'zh'],       // simplified script, kept apart from the language map
];

const KEYS = [
  '001', '002', '003', '005', '009', '011', '013', '014', '015', '017', '018', '019', '021',
  '029', '030', '034', '035', '039', '053', '054', '057', '061', '142', '143', '145', '150',
  '151', '154', '155', '202', '419', 'AC', 'AD', 'AE', 'AF', 'AG', 'AI', 'AL', 'AM', 'AO',
  'AQ', 'AR', 'AS', 'AT', 'AU', 'AW', 'AX', 'AZ', 'BA', 'BB', 'BD', 'BE', 'BF', 'BG', 'BH',
  'BI', 'BJ', 'BL', 'BM', 'BN', 'BO', 'BQ', 'BR', 'BS', 'BT', 'BV', 'BW', 'BY', 'BZ', 'CA',
  'CC', 'CD', 'CF', 'CG', 'CH', 'CI', 'CK', 'CL', 'CM', 'CN', 'CO', 'CP', 'CQ', 'CR', 'CU',
  'CV', 'CW', 'CX', 'CY', 'CZ', 'DE', 'DG', 'DJ', 'DK', 'DM', 'DO', 'DZ', 'EA', 'EC', 'EE',
  'EG', 'EH', 'ER', 'ES', 'ET', 'EU', 'EZ', 'FI', 'FJ', 'FK', 'FM', 'FO', 'FR', 'GA', 'GB',
  'GD', 'GE', 'GF', 'GG', 'GH', 'GI', 'GL', 'GM', 'GN', 'GP', 'GQ', 'GR', 'GS', 'GT', 'GU',
  'GW', 'GY', 'HK', 'HM', 'HN', 'HR', 'HT', 'HU', 'IC', 'ID', 'IE', 'IL', 'IM', 'IN', 'IO',
  'IQ', 'IR', 'IS', 'IT', 'JE', 'JM', 'JO', 'JP', 'KE', 'KG', 'KH', 'KI', 'KM', 'KN', 'KP',
  'KR', 'KW', 'KY', 'KZ', 'LA', 'LB', 'LC', 'LI', 'LK', 'LR', 'LS', 'LT', 'LU', 'LV', 'LY',
  'MA', 'MC', 'MD', 'ME', 'MF', 'MG', 'MH', 'MK', 'ML', 'MM', 'MN', 'MO', 'MP', 'MQ', 'MR',
  'MS', 'MT', 'MU', 'MV', 'MW', 'MX', 'MY', 'MZ', 'NA', 'NC', 'NE', 'NF', 'NG', 'NI', 'NL',
  'NO', 'NP', 'NR', 'NU', 'NZ', 'OM', 'PA', 'PE', 'PF', 'PG', 'PH', 'PK', 'PL', 'PM', 'PN',
  'PR', 'PS', 'PT', 'PW', 'PY', 'QA', 'QO', 'RE', 'RO', 'RS', 'RU', 'RW', 'SA', 'SB', 'SC',
  'SD', 'SE', 'SG', 'SH', 'SI', 'SJ', 'SK', 'SL', 'SM', 'SN', 'SO', 'SR', 'SS', 'ST', 'SV',
  'SX', 'SY', 'SZ', 'TA', 'TC', 'TD', 'TF', 'TG', 'TH', 'TJ', 'TK', 'TL', 'TM', 'TN', 'TO',
  'TR', 'TT', 'TV', 'TW', 'TZ', 'UA', 'UG', 'UM', 'UN', 'US', 'UY', 'UZ', 'VA', 'VC', 'VE',
  'VG', 'VI', 'VN', 'VU', 'WF', 'WS', 'XA', 'XB', 'XK', 'YE', 'YT', 'ZA', 'ZM', 'ZW', 'ZZ',
];
const ENGLISH_ONLY = new Set(['CQ']);
const EXPECTED_TOTAL = 7939;

function fail(msg) {
  process.stderr.write(`region-names: ${msg}\n`);
  process.exit(1);
}

function cppString(s) {
  // UTF-16 literal; escape only what C++ needs escaped.
  return 'u"' + s.replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';
}

function optional(s) {
  return s === undefined ? 'nullptr' : cppString(s);
}

function main() {
  const [cldrDir, outDir] = process.argv.slice(2);
  if (!cldrDir || !outDir) fail('usage: generate.js <cldr-localenames-full dir> <output dir>');
  const pkg = JSON.parse(fs.readFileSync(path.join(cldrDir, 'package.json'), 'utf8'));
  if (pkg.version !== '46.1.0') fail(`expected cldr-localenames-full 46.1.0, found ${pkg.version}`);

  let total = 0;
  const decls = [];
  for (const [id, uiKey, cldrLocale] of TABLES) {
    const file = path.join(cldrDir, 'main', cldrLocale, 'territories.json');
    const names = JSON.parse(fs.readFileSync(file, 'utf8')).main[cldrLocale].localeDisplayNames
                      .territories;
    const english = cldrLocale === 'en';
    const keys = KEYS.filter((k) => english || !ENGLISH_ONLY.has(k));
    const mainKeys = Object.keys(names).filter((k) => !k.includes('-alt-'));
    const extra = mainKeys.filter((k) => !keys.includes(k));
    const missing = keys.filter((k) => names[k] === undefined || names[k] === '');
    if (extra.length || missing.length) {
      fail(`${cldrLocale}: key set differs (extra: ${extra.join(',')}; missing: ${missing.join(',')})`);
    }
    const rows = keys.map((k) => {
      const shortName = names[`${k}-alt-short`];
      const variantName = names[`${k}-alt-variant`];
      return `    {${cppString(k)}, ${cppString(names[k])}, ${optional(shortName)}, ` +
             `${optional(variantName)}},`;
    });
    total += rows.length;
    const fn = `regionNames${id}`;
    decls.push(`// ${uiKey ? `"${uiKey}"` : 'simplified Chinese'}: CLDR "${cldrLocale}"\n` +
               `const RegionNameTable& ${fn}();`);
    const src = [
      `// Generated by tools/region-names/generate.js from CLDR 46.1 ("${cldrLocale}"). Do not edit.`,
      '#include "app/l10n/regions/region_name_tables.h"',
      '',
      'namespace {',
      'constexpr RegionNameEntry kEntries[] = {',
      ...rows,
      '};',
      '}  // namespace',
      '',
      `const RegionNameTable& ${fn}() {`,
      '  static const RegionNameTable table(kEntries);',
      '  return table;',
      '}',
      '',
    ].join('\n');
    fs.writeFileSync(path.join(outDir, `region_names_${id.toLowerCase()}.cpp`), src);
  }
  if (total !== EXPECTED_TOTAL) fail(`expected ${EXPECTED_TOTAL} entries in all, found ${total}`);

  const header = [
    '// Generated by tools/region-names/generate.js from CLDR 46.1. Do not edit.',
    '// The 27 constant region-name tables; each is built the first time it is asked for.',
    '#pragma once',
    '',
    '#include "app/l10n/regions/region_name_table.h"',
    '',
    ...decls,
    '',
  ].join('\n');
  fs.writeFileSync(path.join(outDir, 'region_name_tables.h'), header);
  process.stdout.write(`region-names: wrote ${TABLES.length} tables, ${total} entries\n`);
}

main();
