// Start-up time of the studio against a minimal WebKitGTK 4.1 window with a one-line page,
// in the same run, alternating: from the start of the program (the WebDriver session
// request, which execs it at once) to the page's first contentful paint, as the page's own
// paint timing reports it. Prints the medians and the ratio (goal: at most 1.1), for a
// first start (every run with fresh HOME and XDG directories, so the GL shaders of the
// first frame are compiled anew: under Xvfb that is Mesa's software rasteriser, hundreds of
// milliseconds) and for a later start (the same, but each program keeps one Mesa shader
// cache for the whole run, as a user's ~/.cache does).
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { makeProfile, startStudio } from "../../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 7);
const programs = {
  studio: {
    binary: process.env.QUORVANE_STUDIO_BIN,
    ready: "window.__quorvane !== undefined",
  },
  blank: {
    binary: process.env.QUORVANE_BLANK_WINDOW_BIN,
    ready: "document.body !== null",
    // A plain window has no bridge, so no session.
    session: "kept",
  },
};
async function measure(name, times, env) {
  const { binary, ready, session } = programs[name];
  const profile = await makeProfile();
  const started = performance.timeOrigin + performance.now();
  const studio = await startStudio(profile, { binary, ready, env, session });
  try {
    await studio.waitFor(
      "performance.getEntriesByName('first-contentful-paint').length > 0",
    );
    const painted = await studio.evaluate(
      "return performance.timeOrigin + performance.getEntriesByName('first-contentful-paint')[0].startTime;",
    );
    times[name]?.push(painted - started);
  } finally {
    await studio.stop();
    await profile.remove();
  }
}

// The studio starts signed in; the first start keeps the session that the measured starts
// then restore, so none of them loads its page twice.
{
  const profile = await makeProfile();
  await (await startStudio(profile, programs.studio)).stop();
  await profile.remove();
}
const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];

async function compare(label, envOf) {
  const times = { studio: [], blank: [] };
  for (let i = 0; i < runs; i++) {
    await measure("studio", times, envOf("studio"));
    await measure("blank", times, envOf("blank"));
  }
  const [studio, blank] = [median(times.studio), median(times.blank)];
  console.log(
    `${label}: median start-up to first render over ${runs} runs: studio ${studio.toFixed(0)} ms, ` +
      `minimal window ${blank.toFixed(0)} ms, ratio ${(studio / blank).toFixed(2)}`,
  );
}

await compare("first start", () => ({}));
const caches = await mkdtemp(path.join(tmpdir(), "startup-shaders-"));
try {
  const envOf = (name) => ({ MESA_SHADER_CACHE_DIR: path.join(caches, name) });
  // One start of each fills its cache.
  for (const name of ["studio", "blank"]) await measure(name, {}, envOf(name));
  await compare("later start", envOf);
} finally {
  await rm(caches, { recursive: true, force: true });
}
