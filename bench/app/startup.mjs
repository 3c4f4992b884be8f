// Start-up time of the studio: from the start of the program (the WebDriver session
// request, which execs it at once) to the page's first contentful paint, as the page's
// own paint timing reports it. Prints each run and the median.
import { makeProfile, startStudio } from "../../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 7);
const times = [];
for (let i = 0; i < runs; i++) {
  const profile = await makeProfile();
  const started = performance.timeOrigin + performance.now();
  const studio = await startStudio(profile);
  try {
    await studio.waitFor("performance.getEntriesByName('first-contentful-paint').length > 0");
    const painted = await studio.evaluate(
      "return performance.timeOrigin + performance.getEntriesByName('first-contentful-paint')[0].startTime;",
    );
    times.push(painted - started);
    console.log(`run ${i + 1}: ${(painted - started).toFixed(0)} ms`);
  } finally {
    await studio.stop();
    await profile.remove();
  }
}
times.sort((a, b) => a - b);
console.log(`median start-up to first render over ${runs} runs: ${times[runs >> 1].toFixed(0)} ms`);
