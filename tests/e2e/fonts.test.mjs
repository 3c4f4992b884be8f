// Every letter of every dictionary has an installed font to draw it: a language without
// one shows empty boxes. The fonts come from scripts/apt-packages.txt.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readdir, readFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

const localesDir = path.join(import.meta.dirname, "../../web/src/i18n/locales");

// The code points some installed font covers, from fontconfig's charset ranges.
async function coveredCodePoints() {
  const { stdout } = await promisify(execFile)(
    "fc-list",
    ["-f", "%{charset}\n"],
    {
      maxBuffer: 64 * 1024 * 1024,
    },
  );
  const ranges = [];
  for (const token of stdout.split(/\s+/).filter(Boolean)) {
    const [from, to = from] = token.split("-").map((hex) => parseInt(hex, 16));
    ranges.push([from, to]);
  }
  return (codePoint) =>
    ranges.some(([from, to]) => codePoint >= from && codePoint <= to);
}

test("an installed font covers every character of every dictionary", async () => {
  const covered = await coveredCodePoints();
  const missing = {};
  for (const file of await readdir(localesDir)) {
    const text = await readFile(path.join(localesDir, file), "utf8");
    const uncovered = new Set();
    for (const char of text) {
      const codePoint = char.codePointAt(0);
      if (codePoint > 0x20 && !covered(codePoint)) uncovered.add(char);
    }
    if (uncovered.size > 0)
      missing[file] = [...uncovered].slice(0, 10).join("");
  }
  assert.deepEqual(missing, {});
});
