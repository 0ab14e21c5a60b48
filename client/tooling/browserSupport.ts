// Finds CSS that the engines the client targets (the browserslist entry of
// package.json) would drop. A style sheet is first lowered the way the build
// lowers it, so whatever the build can rewrite for older engines passes; what
// is left is looked up in MDN's compatibility data: properties and their
// keywords, functions, units, selectors and at-rules. Lines and columns point
// into the source file.
import bcd from '@mdn/browser-compat-data';
import type { CompatStatement, SimpleSupportStatement } from '@mdn/browser-compat-data/types';
import browserslist from 'browserslist';
import { browserslistToTargets, transform, type Targets } from 'lightningcss';
import postcss, { type ChildNode, type Container, type Node } from 'postcss';

export interface Engine {
  /** The browser's name in MDN's data: chrome, firefox, safari… */
  browser: string;
  version: number;
  /** How browserslist names it, for messages: "chrome 102". */
  label: string;
}

export interface Finding {
  file: string;
  line: number;
  column: number;
  /** What is used: "property field-sizing", "function color-mix()"… */
  feature: string;
  /** The engines that lack it, or the lowering error. */
  message: string;
}

export interface Audience {
  engines: Engine[];
  targets: Targets;
}

// browserslist's names for the browsers MDN's data knows under another name.
const BROWSER_NAMES: Record<string, string> = {
  and_chr: 'chrome_android',
  and_ff: 'firefox_android',
  ios_saf: 'safari_ios',
  samsung: 'samsunginternet_android',
  op_mob: 'opera_android',
  android: 'webview_android',
};

/** The engines of a browserslist query, or of the configuration found from `configPath`. */
export function audience(query?: string | readonly string[], configPath?: string): Audience {
  const names = browserslist(query as string | string[] | undefined, { path: configPath });
  const engines = names.flatMap((entry) => {
    const [name = '', range = ''] = entry.split(' ');
    const version = Number.parseFloat(range.split('-')[0] ?? '');
    const browser = BROWSER_NAMES[name] ?? name;
    if (!(browser in bcd.browsers) || Number.isNaN(version)) return [];
    return [{ browser, version, label: entry }];
  });
  return { engines, targets: browserslistToTargets(names) };
}

function parseVersion(text: string): number {
  return Number.parseFloat(text.replace(/^≤/, ''));
}

function statementSupports(statement: SimpleSupportStatement, version: number): boolean {
  // Support behind a flag, a prefix or another name does not count: the
  // sheet writes the standard name, and the build adds prefixes itself.
  if (statement.flags || statement.prefix || statement.alternative_name) return false;
  const added = statement.version_added;
  if (added === true) return true;
  if (typeof added !== 'string' || added === 'preview') return false;
  if (parseVersion(added) > version) return false;
  const removed = statement.version_removed;
  return !(typeof removed === 'string' && parseVersion(removed) <= version);
}

/** The engines that lack a feature; engines the data says nothing about are given the benefit of the doubt. */
function lackingEngines(compat: CompatStatement, engines: Engine[]): Engine[] {
  return engines.filter((engine) => {
    const support = compat.support[engine.browser as keyof typeof compat.support];
    if (support === undefined) return false;
    const statements = Array.isArray(support) ? support : [support];
    return !statements.some((statement) => statementSupports(statement, engine.version));
  });
}

interface FeatureNode {
  __compat?: CompatStatement;
  [key: string]: unknown;
}

function child(node: FeatureNode | undefined, key: string): FeatureNode | undefined {
  if (!node || key === '__compat' || !Object.hasOwn(node, key)) return undefined;
  return node[key] as FeatureNode;
}

// Every CSS function MDN's data knows, by name, wherever it sits under the
// value types (color-mix is under color, linear-gradient under gradient…).
const functionIndex = new Map<string, CompatStatement>();
(function indexFunctions(node: FeatureNode, name: string) {
  if (node.__compat && !functionIndex.has(name)) functionIndex.set(name, node.__compat);
  for (const key of Object.keys(node)) {
    if (key !== '__compat') indexFunctions(node[key] as FeatureNode, key);
  }
})(bcd.css.types as unknown as FeatureNode, '');

const lengthTypes = bcd.css.types.length as unknown as FeatureNode;
function unitCompat(unit: string): CompatStatement | undefined {
  const lower = unit.toLowerCase();
  if (/^[dsl]v(h|w|i|b|min|max)$/.test(lower)) {
    const group = { d: 'dynamic', s: 'small', l: 'large' }[lower[0] as 'd' | 's' | 'l'];
    return child(lengthTypes, `viewport_percentage_units_${group}`)?.__compat;
  }
  if (/^cq(h|w|i|b|min|max)$/.test(lower)) {
    return child(lengthTypes, 'container_query_length_units')?.__compat;
  }
  return child(lengthTypes, lower)?.__compat;
}

const cssData = bcd.css as unknown as Record<'properties' | 'selectors' | 'at-rules', FeatureNode>;

function isVendorSpecific(name: string): boolean {
  return name.startsWith('-');
}

/** A value with its strings, addresses and hex colours taken out, so only words and functions remain. */
function valueWords(value: string): string {
  return value
    .replace(/"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'/g, ' ')
    .replace(/url\([^)]*\)/gi, ' ')
    .replace(/#[0-9a-f]+\b/gi, ' ');
}

function insideSupportsBlock(node: Node): boolean {
  for (let parent = node.parent; parent; parent = parent.parent) {
    if (parent.type === 'atrule' && (parent as postcss.AtRule).name === 'supports') return true;
  }
  return false;
}

/** An earlier declaration of the same property in the same rule: the value is an enhancement over a fallback. */
function hasFallback(declaration: postcss.Declaration): boolean {
  const siblings = (declaration.parent as Container | undefined)?.nodes ?? [];
  const index = siblings.indexOf(declaration);
  return siblings
    .slice(0, index)
    .some((node: ChildNode) => node.type === 'decl' && node.prop === declaration.prop);
}

/** Checks one style sheet for what the audience's engines lack after the build's lowering. */
export function checkStyleSheet(file: string, source: string, who: Audience): Finding[] {
  const findings: Finding[] = [];
  let lowered: ReturnType<typeof transform>;
  try {
    lowered = transform({
      filename: file,
      code: Buffer.from(source),
      targets: who.targets,
      sourceMap: true,
    });
  } catch (error) {
    const where = error as { loc?: { line: number; column: number }; message?: string };
    return [
      {
        file,
        line: where.loc?.line ?? 1,
        column: where.loc?.column ?? 1,
        feature: 'style sheet',
        message: `cannot be lowered: ${where.message ?? String(error)}`,
      },
    ];
  }
  const root = postcss.parse(Buffer.from(lowered.code).toString(), {
    from: file,
    map: lowered.map ? { prev: Buffer.from(lowered.map).toString(), inline: false } : false,
  });

  const sourceLines = source.split('\n');
  // The lowering maps rules back to the source, not single declarations: a
  // declaration is looked for in the source from its rule's line on.
  const origin = (node: Node): { line: number; column: number } => {
    const start = node.source?.start;
    const mapped = start ? node.source?.input.origin(start.line, start.column) : false;
    if (mapped) return { line: mapped.line, column: mapped.column };
    return { line: start?.line ?? 1, column: start?.column ?? 1 };
  };
  const locate = (node: Node): { line: number; column: number } => {
    if (node.type !== 'decl' || !node.parent) return origin(node);
    const rule = origin(node.parent);
    const pattern = new RegExp(
      `(^|[\\s;{])(${(node as postcss.Declaration).prop.replace(/[^\w-]/g, '')})\\s*:`,
    );
    for (let index = rule.line - 1; index < sourceLines.length; index += 1) {
      const match = pattern.exec(sourceLines[index] ?? '');
      if (match) return { line: index + 1, column: match.index + match[1]!.length + 1 };
      if (index > rule.line - 1 && sourceLines[index]?.includes('}')) break;
    }
    return rule;
  };
  /** Records a use the engines lack; true when it fits them. */
  const report = (node: Node, feature: string, compat: CompatStatement | undefined): boolean => {
    if (!compat || insideSupportsBlock(node)) return true;
    const lacking = lackingEngines(compat, who.engines);
    if (lacking.length === 0) return true;
    const { line, column } = locate(node);
    // A use that the sheet backs with a fallback says so in a comment on its
    // own line or the line above: /* fallback: … */.
    const around = `${sourceLines[line - 2] ?? ''}\n${sourceLines[line - 1] ?? ''}`;
    if (/\/\*\s*fallback:/.test(around)) return true;
    findings.push({
      file,
      line,
      column,
      feature,
      message: `not supported by ${lacking.map((engine) => engine.label).join(', ')}`,
    });
    return false;
  };

  root.walk((node) => {
    if (node.type === 'atrule') {
      if (!isVendorSpecific(node.name)) {
        report(node, `at-rule @${node.name}`, child(cssData['at-rules'], node.name)?.__compat);
      }
    } else if (node.type === 'rule') {
      if (node.parent?.type === 'rule') {
        const nesting = child(cssData.selectors, 'nesting')?.__compat;
        report(node, 'nested rule', nesting);
      }
      const selector = node.selector.replace(/\[[^\]]*\]/g, ' ');
      for (const match of selector.matchAll(/::?([a-zA-Z][\w-]*)/g)) {
        const name = match[1]!.toLowerCase();
        if (isVendorSpecific(name)) continue;
        report(node, `selector ${match[0]}`, child(cssData.selectors, name)?.__compat);
      }
    } else if (node.type === 'decl') {
      const property = node.prop.toLowerCase();
      const isCustom = property.startsWith('--');
      if (hasFallback(node)) return;
      const propertyNode = isCustom ? undefined : child(cssData.properties, property);
      const propertyFits =
        isCustom ||
        isVendorSpecific(property) ||
        report(node, `property ${property}`, propertyNode?.__compat);
      const words = valueWords(node.value);
      for (const match of words.matchAll(/(^|[^\w-])([a-zA-Z][\w-]*)\(/g)) {
        const name = match[2]!.toLowerCase();
        if (isVendorSpecific(name)) continue;
        report(node, `function ${name}()`, functionIndex.get(name));
      }
      // A family list falls back by design: a family the engine lacks is skipped.
      if (propertyNode && propertyFits && property !== 'font-family') {
        for (const match of words.matchAll(/(^|[\s,/(])([a-zA-Z][\w-]*)(?=$|[\s,/)])/g)) {
          const keyword = match[2]!.toLowerCase();
          report(node, `${property}: ${keyword}`, child(propertyNode, keyword)?.__compat);
        }
      }
      for (const match of words.matchAll(/(?:^|[^\w-])[+-]?(?:\d*\.)?\d+([a-zA-Z]+)\b/g)) {
        const unit = match[1]!;
        if (/^e\d/i.test(unit)) continue;
        report(node, `unit ${unit}`, unitCompat(unit));
      }
    }
  });
  return findings;
}
