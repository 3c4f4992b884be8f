// The web UI's folders are layers: a file imports only from its own layer or the ones
// below, and no chain of imports leads back to where it started. Tests count as imports
// too: they live beside what they test.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// Lowest first. Root files are named by their file name.
const LAYERS: string[][] = [
  ["i18n", "assets", "testWaits.ts", "test-setup.ts", "build-env.d.ts", "layers.test.ts"],
  ["base", "ui"],
  [
    "libraryData",
    "trackingData",
    "session",
    "overlayFrames",
    "account",
    "profile",
    "library",
    "player",
    "voice",
    "drawing",
    "tracking",
    "clipSave",
    "stage",
    "workspace",
    "share",
    "update",
  ],
  ["shell"],
  ["main.tsx"],
];

const root = dirname(fileURLToPath(import.meta.url));
const SPECIFIER =
  /(?:\bfrom\s+|\bimport\s*\(\s*|\bimport\s+|\bvi\.(?:mock|doMock|importActual)\(\s*)"(\.\.?\/[^"]*)"/g;
const EXTENSIONS = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"];

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [relative(root, path)] : [];
  });
}

// A query (`?raw`) picks how a file is loaded, not which file.
function resolveImport(file: string, specifier: string): string | null {
  for (const extension of EXTENSIONS) {
    const path = resolve(root, dirname(file), specifier.split("?")[0] + extension);
    if (existsSync(path) && statSync(path).isFile()) return relative(root, path);
  }
  return null;
}

const files = sourceFiles(root);
const imports = new Map(
  files.map((file) => {
    const text = readFileSync(join(root, file), "utf8");
    // The page's document (index.html) lies outside the layers, beneath them all.
    const targets = [...text.matchAll(SPECIFIER)].flatMap((match) => {
      const target = resolveImport(file, match[1]);
      if (target === null) return [`${match[1]} (not found)`];
      return target.startsWith("../") ? [] : [target];
    });
    return [file, [...new Set(targets)]];
  }),
);

const unitOf = (file: string) => file.split("/")[0];
const layerOf = (file: string) => LAYERS.findIndex((layer) => layer.includes(unitOf(file)));

// Tarjan's strongly connected components of more than one file.
function importCircles(): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const circles: string[][] = [];
  const visit = (file: string) => {
    index.set(file, index.size);
    low.set(file, index.get(file)!);
    stack.push(file);
    for (const target of imports.get(file) ?? []) {
      if (!imports.has(target)) continue;
      if (!index.has(target)) {
        visit(target);
        low.set(file, Math.min(low.get(file)!, low.get(target)!));
      } else if (stack.includes(target)) {
        low.set(file, Math.min(low.get(file)!, index.get(target)!));
      }
    }
    if (low.get(file) !== index.get(file)) return;
    const circle: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      circle.push(member);
    } while (member !== file);
    if (circle.length > 1) circles.push(circle.sort());
  };
  for (const file of files) if (!index.has(file)) visit(file);
  return circles;
}

describe("the web UI's layers", () => {
  it("places every folder in a layer and finds every relative import", () => {
    expect(files.length).toBeGreaterThan(100);
    expect([...new Set(files.map(unitOf))].filter((unit) => layerOf(unit) < 0)).toEqual([]);
    const missing = [...imports].flatMap(([file, targets]) =>
      targets.filter((target) => target.endsWith("(not found)")).map((t) => `${file} -> ${t}`),
    );
    expect(missing).toEqual([]);
  });

  it("has no import from a lower layer to a higher one", () => {
    const upward = [...imports].flatMap(([file, targets]) =>
      targets
        .filter((target) => layerOf(target) > layerOf(file))
        .map((target) => `${file} -> ${target}`),
    );
    expect(upward).toEqual([]);
  });

  it("has no import circle", () => {
    expect(importCircles()).toEqual([]);
  });
});
