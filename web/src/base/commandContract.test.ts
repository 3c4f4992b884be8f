// The page's command wrappers against the native command table, through the list both sides
// are held to (nativeCommands.json; the native side's test is
// tests/composition/command_contract_test.cpp): every command the page calls is registered,
// and every registered one is called or listed as page-less. A command added on one side only
// fails here or there.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

type Contract = { commands: Record<string, string>; pageLess: string[] };

const here = dirname(fileURLToPath(import.meta.url));
const root = dirname(here);
const contract = JSON.parse(readFileSync(join(here, "nativeCommands.json"), "utf8")) as Contract;

type Calls = { names: string[]; unreadable: string[] };

// Past the type arguments of `invoke<...>` (which may hold `=>` and nested brackets), or -1.
function afterTypeArguments(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === "<") depth++;
    if (text[i] === ">" && text[i - 1] !== "=") depth--;
    if (depth === 0) return i + 1;
  }
  return -1;
}

// The command names of the `invoke` calls in a text. A call whose name is not a plain string
// is unreadable, so no call escapes the check.
function invokeCalls(text: string): Calls {
  const calls: Calls = { names: [], unreadable: [] };
  for (const match of text.matchAll(/\binvoke\b/g)) {
    const start = match.index;
    if (/\bfunction\s+$/.test(text.slice(Math.max(0, start - 20), start))) continue;
    let at = start + "invoke".length;
    while (/\s/.test(text[at] ?? "")) at++;
    if (text[at] === "<") at = afterTypeArguments(text, at);
    if (at < 0) continue;
    while (/\s/.test(text[at] ?? "")) at++;
    if (text[at] !== "(") continue; // an import, a property or a type, not a call
    const name = /^\(\s*"([a-z0-9_]+)"\s*[,)]/.exec(text.slice(at));
    if (name) calls.names.push(name[1]);
    else calls.unreadable.push(text.slice(start).split("\n")[0].trim());
  }
  return calls;
}

function pageFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return pageFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

const page = pageFiles(root).map((file) => ({
  file: relative(root, file),
  calls: invokeCalls(readFileSync(file, "utf8")),
}));
const called = new Set(page.flatMap(({ calls }) => calls.names));

describe("the page's commands and the native table", () => {
  it("reads the name of every call form the wrappers use, and of nothing else", () => {
    const cases: [string, Calls][] = [
      ['invoke("list_clips")', { names: ["list_clips"], unreadable: [] }],
      ['invoke<ClipRecord[]>( "list_clips", {})', { names: ["list_clips"], unreadable: [] }],
      ['invoke<{ id: string } | null>(\n  "begin_x")', { names: ["begin_x"], unreadable: [] }],
      ['invoke<Map<string, () => void>>("nested")', { names: ["nested"], unreadable: [] }],
      ["invoke(name, args)", { names: [], unreadable: ["invoke(name, args)"] }],
      ["invoke(`save_${kind}`)", { names: [], unreadable: ["invoke(`save_${kind}`)"] }],
      ['invoke("a" + b)', { names: [], unreadable: ['invoke("a" + b)'] }],
      ['import { invoke } from "./bridge";', { names: [], unreadable: [] }],
      ["window.__quorvane = { invoke, listen };", { names: [], unreadable: [] }],
      ["export function invoke<T = unknown>(cmd: string) {}", { names: [], unreadable: [] }],
      ["invoke: typeof invoke;", { names: [], unreadable: [] }],
    ];
    for (const [text, expected] of cases) expect(invokeCalls(text), text).toEqual(expected);
  });

  it("names every command the page calls as plain text", () => {
    const unreadable = page.flatMap(({ file, calls }) =>
      calls.unreadable.map((c) => `${file}: ${c}`),
    );
    expect(unreadable).toEqual([]);
    expect(called.size).toBeGreaterThan(0);
  });

  it("calls only registered commands, none of the page-less ones", () => {
    const unknown = [...called].filter((name) => !(name in contract.commands));
    expect(unknown, "called by the page but not registered").toEqual([]);
    const pageLess = contract.pageLess.filter((name) => called.has(name));
    expect(pageLess, "listed as page-less but called by the page").toEqual([]);
  });

  it("calls every registered command but the page-less ones", () => {
    const uncalled = Object.keys(contract.commands).filter(
      (name) => !called.has(name) && !contract.pageLess.includes(name),
    );
    expect(uncalled, "registered but neither called by the page nor page-less").toEqual([]);
  });
});
