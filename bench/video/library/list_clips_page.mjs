// list_clips called from the page against the same call made natively, on the same
// generated libraries of 1,000 and 10,000 clips, in one run. Prints the medians and the
// ratio page / native (goal: at most 1.5).
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { makeProfile, startStudio } from "../../../tests/e2e/harness.mjs";

const run = promisify(execFile);
const bench = process.env.QUORVANE_BENCH_LIST_CLIPS;
const runs = Number(process.argv[2] ?? 9);

for (const clips of [1000, 10000]) {
  const profile = await makeProfile();
  try {
    const root = path.join(profile.appDataDir, "Library", "Clips");
    await run(bench, ["--write-library", root, String(clips)]);
    const native = Number(
      (await run(bench, ["--time-library", root, String(runs)])).stdout,
    );
    const studio = await startStudio(profile);
    try {
      const page = await studio.evaluate(
        `const times = [];
         for (let i = 0; i <= args[0]; i++) {
           const started = performance.now();
           const clips = await window.__quorvane.invoke("list_clips");
           if (clips.length !== args[1]) throw new Error("listed " + clips.length);
           if (i > 0) times.push(performance.now() - started);
         }
         times.sort((a, b) => a - b);
         return times[times.length >> 1];`,
        runs,
        clips,
      );
      console.log(
        `list_clips over ${clips} clips: page ${page.toFixed(1)} ms, native ${native.toFixed(1)} ms, ratio ${(page / native).toFixed(2)}`,
      );
    } finally {
      await studio.stop();
    }
  } finally {
    await profile.remove();
  }
}
