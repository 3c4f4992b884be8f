// Drives the real studio under WebKitWebDriver and saves screenshots of the web UI's frame:
// splash, language screen, studio frame with the top bar, account menu and settings dialog.
// Run through scripts/frame-screenshots.sh, which provides Xvfb, D-Bus and fresh XDG dirs.
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";

const root = resolve(import.meta.dirname, "..");
const require = createRequire(join(root, "web", "package.json"));
const { Builder, By, until } = require("selenium-webdriver");

const binary = process.env.QUORVANE_STUDIO_BIN ?? join(root, "build", "quorvane-studio");
const outDir = resolve(process.argv[2] ?? join(root, "build", "screenshots"));
mkdirSync(outDir, { recursive: true });

const driver = await new Builder()
  .usingServer(process.env.WEBDRIVER_URL ?? "http://127.0.0.1:4444")
  .withCapabilities({
    browserName: "Quorvane Tessaly",
    "webkitgtk:browserOptions": { binary, args: ["--automation"] },
  })
  .build();

async function shot(name) {
  const png = await driver.takeScreenshot();
  writeFileSync(join(outDir, `${name}.png`), png, "base64");
  console.log(`saved ${join(outDir, name + ".png")}`);
}

try {
  // The first boot is over before the session is up; a reload shows the splash again.
  await driver.wait(until.elementLocated(By.css("#root > *")), 5000);
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('[data-testid="splash-screen"]')), 5000);
  await shot("01-splash");
  const language = await driver.wait(
    until.elementLocated(By.css('[data-testid="language-screen"]')),
    12000,
  );
  await driver.sleep(300);
  await shot("02-language");
  await language.findElement(By.css('[data-locale="en"]')).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="studio-shell"]')), 5000);
  await driver.sleep(300);
  await shot("03-studio");
  await driver.findElement(By.css('button[aria-label="Account menu"]')).click();
  await driver.sleep(300);
  await shot("04-account-menu");
  await driver.findElement(By.xpath("//*[@role='menuitem'][contains(., 'Edit Profile')]")).click();
  await driver.wait(until.elementLocated(By.css('[role="dialog"]')), 3000);
  await driver.sleep(300);
  await shot("05-settings");
  await driver.findElement(By.css('button[aria-label="Close"]')).click();
  await driver.findElement(By.xpath("//button[contains(., 'Tacto Analysis')]")).click();
  await driver.wait(until.elementLocated(By.css('[role="dialog"]')), 3000);
  await driver.sleep(300);
  await shot("06-engine-promo");
} finally {
  await driver.quit();
}
