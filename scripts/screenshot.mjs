// Saves a PNG of the studio's page: node scripts/screenshot.mjs out.png [script]
// `script` (optional) is an async function body run in the page first, e.g. to open a
// screen; the shot is taken once the page has painted after it.
import { writeFile } from "node:fs/promises";
import { makeProfile, startStudio } from "../tests/e2e/harness.mjs";

const [out = "screenshot.png", script] = process.argv.slice(2);
const profile = await makeProfile();
const studio = await startStudio(profile);
try {
  await studio.waitFor("performance.getEntriesByName('first-contentful-paint').length > 0");
  if (script) await studio.evaluate(script);
  await writeFile(out, await studio.screenshot());
  console.log(`saved ${out}`);
} finally {
  await studio.stop();
  await profile.remove();
}
