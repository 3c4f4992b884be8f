// Start-up time of the studio against a minimal WebKitGTK 4.1 window with a one-line page,
// in the same run, alternating: from the start of the program (the WebDriver session
// request, which execs it at once) to the page's first contentful paint, as the page's own
// paint timing reports it. Prints the medians and the ratio (goal: at most 1.2).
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
const times = { studio: [], blank: [] };

async function measure(name) {
  const { binary, ready, session } = programs[name];
  const profile = await makeProfile();
  const started = performance.timeOrigin + performance.now();
  const studio = await startStudio(profile, { binary, ready, session });
  try {
    await studio.waitFor(
      "performance.getEntriesByName('first-contentful-paint').length > 0",
    );
    const painted = await studio.evaluate(
      "return performance.timeOrigin + performance.getEntriesByName('first-contentful-paint')[0].startTime;",
    );
    times[name].push(painted - started);
    console.log(
      `run ${times[name].length} ${name}: ${(painted - started).toFixed(0)} ms`,
    );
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
for (let i = 0; i < runs; i++) {
  await measure("studio");
  await measure("blank");
}
const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
const [studio, blank] = [median(times.studio), median(times.blank)];
console.log(
  `median start-up to first render over ${runs} runs: studio ${studio.toFixed(0)} ms, ` +
    `minimal window ${blank.toFixed(0)} ms, ratio ${(studio / blank).toFixed(2)}`,
);
