// The web UI's folders stand in ranked rows: a file imports only from its own folder or
// from the rows below, never from another folder of its own row, and no chain of imports
// leads back to where it started. Tests count as imports too: they live beside what they
// test, and a test of two features lives where both are below it. `LAYER_GRAPH=1 npx
// vitest run src/layers.test.ts` prints which folder imports which, to choose a cut from.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// Lowest first. Root files are named by their file name.
const LAYERS: string[][] = [
  ["i18n", "assets", "testWaits.ts", "test-setup.ts", "build-env.d.ts", "layers.test.ts"],
  ["base", "ui"],
  // The records the features read: the library's, the tracking run's, the profile.
  ["libraryData", "trackingData", "profile"],
  // The open video's session; sign-in and updates, which need no more than the records.
  ["session", "account", "update"],
  ["overlayFrames", "player", "share"],
  ["library", "voice"],
  ["drawing", "tracking"],
  // The composition: the stage and the clip save, the workspace around them, the shell.
  ["stage", "clipSave"],
  ["workspace"],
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
const inFolder = (file: string) => file.includes("/");

const importsWhere = (wrong: (file: string, target: string) => boolean) =>
  [...imports].flatMap(([file, targets]) =>
    targets.filter((target) => wrong(file, target)).map((target) => `${file} -> ${target}`),
  );

// Each pair of folders with the number of imports from the one into the other.
function folderGraph(): string[] {
  const counts = new Map<string, number>();
  for (const [file, targets] of imports) {
    for (const target of targets.filter((t) => unitOf(t) !== unitOf(file))) {
      const pair = `${unitOf(file)} -> ${unitOf(target)}`;
      counts.set(pair, (counts.get(pair) ?? 0) + 1);
    }
  }
  return [...counts].map(([pair, count]) => `${pair} ${count}`).sort();
}
if (process.env.LAYER_GRAPH) console.log(folderGraph().join("\n"));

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
    expect(importsWhere((_, target) => target.endsWith("(not found)"))).toEqual([]);
  });

  it("has no import from a lower row to a higher one", () => {
    expect(importsWhere((file, target) => layerOf(target) > layerOf(file))).toEqual([]);
  });

  // Root files are loose files of the bottom row, not folders: the test setup uses the waits.
  it("has no import between two folders of one row", () => {
    const sideways = importsWhere(
      (file, target) =>
        layerOf(target) === layerOf(file) &&
        unitOf(target) !== unitOf(file) &&
        inFolder(file) &&
        inFolder(target),
    );
    expect(sideways).toEqual([]);
  });

  it("has no import circle", () => {
    expect(importCircles()).toEqual([]);
  });
});
