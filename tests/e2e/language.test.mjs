// First run: the language screen comes first, a choice leads to the studio frame, and the
// choice is still in force after a restart.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { makeProfile, startStudio } from "./harness.mjs";

const screenShown = (testId) =>
  `document.querySelector('[data-testid="${testId}"]') !== null`;

// The interface language as the Edit Profile dialog's language menu shows it; the account
// menu is found by its German label, so the frame must already read in German.
async function languageInSettings(studio) {
  await studio.waitFor(
    `document.querySelector('button[aria-label="Kontomenü"]') !== null`,
  );
  await studio.evaluate(
    `document.querySelector('button[aria-label="Kontomenü"]').click();`,
  );
  await studio.waitFor(
    `document.querySelector('[role="menu"] [role="menuitem"]') !== null`,
  );
  await studio.evaluate(
    `document.querySelector('[role="menu"] [role="menuitem"]').click();`,
  );
  await studio.waitFor(
    `document.querySelector('[role="dialog"] [aria-haspopup="listbox"]') !== null`,
  );
  return studio.evaluate(
    `return document.querySelector('[role="dialog"] [aria-haspopup="listbox"]').textContent;`,
  );
}

test("the first-run language choice reaches the studio and survives a restart", async () => {
  const profile = await makeProfile();
  try {
    let studio = await startStudio(profile);
    try {
      await studio.waitFor(screenShown("language-screen"));
      await studio.evaluate(
        `document.querySelector('[data-locale="de"]').click();`,
      );
      await studio.waitFor(screenShown("studio-shell"));
      assert.equal(await languageInSettings(studio), "Deutsch");
      // The page saves without waiting: the window closes once the choice is stored.
      await studio.evaluate(
        `while ((await window.__quorvane.invoke("load_profile_state")).language !== "de")
           await new Promise((r) => setTimeout(r, 50));`,
      );
    } finally {
      await studio.stop();
    }

    const stored = JSON.parse(
      await readFile(path.join(profile.appDataDir, "profile.json"), "utf8"),
    );
    assert.equal(stored.language, "de");
    assert.equal(stored.languageSelected, true);

    studio = await startStudio(profile);
    try {
      await studio.waitFor(screenShown("studio-shell"));
      assert.equal(
        await studio.evaluate(`return ${screenShown("language-screen")};`),
        false,
      );
      assert.equal(await languageInSettings(studio), "Deutsch");
    } finally {
      await studio.stop();
    }
  } finally {
    await profile.remove();
  }
});
