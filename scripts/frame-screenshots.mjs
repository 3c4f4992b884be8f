// Screenshots of the web UI's frame in the real program: splash, language screen, studio
// frame with the top bar, account menu, settings dialog and engine dialog.
// node scripts/frame-screenshots.mjs [out-dir], under Xvfb (scripts/frame-screenshots.sh).
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { makeProfile, startStudio } from "../tests/e2e/harness.mjs";

const outDir = path.resolve(process.argv[2] ?? "build/screenshots");
await mkdir(outDir, { recursive: true });
const profile = await makeProfile();
const studio = await startStudio(profile);

const shown = (selector) =>
  `document.querySelector(${JSON.stringify(selector)}) !== null`;
const click = (selector) =>
  studio.evaluate(
    `document.querySelector(${JSON.stringify(selector)}).click();`,
  );
async function shot(name) {
  const file = path.join(outDir, `${name}.png`);
  await writeFile(file, await studio.screenshot());
  console.log(`saved ${file}`);
}

try {
  // The first boot is over before the session is up; a reload shows the splash again.
  await studio.waitFor(shown("#root > *"));
  await studio.driver.navigate().refresh();
  await studio.waitFor(shown('[data-testid="splash-screen"]'));
  await shot("01-splash");
  await studio.waitFor(shown('[data-testid="language-screen"]'));
  await shot("02-language");
  await click('[data-locale="en"]');
  await studio.waitFor(shown('[data-testid="studio-shell"]'));
  await shot("03-studio");
  await click('button[aria-label="Account menu"]');
  await studio.waitFor(shown('[role="menu"]'));
  await shot("04-account-menu");
  await click('[role="menu"] [role="menuitem"]');
  await studio.waitFor(shown('[role="dialog"]'));
  await shot("05-settings");
  await click('[role="dialog"] button[aria-label="Close"]');
  await studio.evaluate(
    `[...document.querySelectorAll("header button")].find((b) => b.textContent === "Tacto Analysis").click();`,
  );
  await studio.waitFor(shown('[role="dialog"]'));
  await shot("06-engine-promo");
} finally {
  await studio.stop();
  await profile.remove();
}
