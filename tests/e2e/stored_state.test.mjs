// A stored profile that cannot be read: the user is told once, the studio works from the
// defaults, and the unreadable file is kept aside by the next save, never lost.
import assert from "node:assert/strict";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { testSessionToken } from "./backend.mjs";
import { makeProfile, sharedBackend, startStudio } from "./harness.mjs";

const shown = (selector) => `document.querySelector('${selector}') !== null`;
const alerts = (studio) =>
  studio.evaluate(
    `return [...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent);`,
  );

test("unreadable profile content is kept aside and the language choice is saved", async () => {
  const profile = await makeProfile();
  try {
    await mkdir(profile.appDataDir, { recursive: true });
    const file = path.join(profile.appDataDir, "profile.json");
    await writeFile(file, '{"firstName": "Ana", "lastName"');
    const studio = await startStudio(profile);
    try {
      await studio.waitFor(shown('[data-testid="language-screen"]'));
      await studio.waitFor(shown('[role="alert"]'));
      assert.deepEqual(await alerts(studio), [
        "Your saved profile could not be read. The file is kept aside, not deleted, and the studio starts with a fresh profile.Dismiss",
      ]);
      await studio.evaluate(
        `document.querySelector('[data-locale="de"]').click();`,
      );
      await studio.waitFor(shown('[data-testid="studio-shell"]'));
      // The page saves without waiting; the stored profile follows the choice.
      await studio.evaluate(
        `while ((await window.__quorvane.invoke("load_profile_state")).language !== "de")
           await new Promise((r) => setTimeout(r, 50));`,
      );
    } finally {
      await studio.stop();
    }
    const stored = JSON.parse(await readFile(file, "utf8"));
    assert.equal(stored.language, "de");
    assert.equal(stored.languageSelected, true);
    const aside = (await readdir(profile.appDataDir)).filter((n) =>
      /^profile\.unreadable-\d{8}-\d{6}\.json$/.test(n),
    );
    assert.equal(aside.length, 1);
    assert.equal(
      await readFile(path.join(profile.appDataDir, aside[0]), "utf8"),
      '{"firstName": "Ana", "lastName"',
    );
  } finally {
    await profile.remove();
  }
});

test("a profile that cannot be read at all is shown as such and never written over", async () => {
  const profile = await makeProfile();
  try {
    const file = path.join(profile.appDataDir, "profile.json");
    await mkdir(file, { recursive: true });
    // The account's language, which an earlier test here set, would win over the
    // unreadable profile's: this profile starts with none.
    const { url } = await sharedBackend();
    const cleared = await fetch(`${url}/account/profile`, {
      method: "PUT",
      headers: {
        "Content-Type": "application/json",
        Authorization: `Bearer ${testSessionToken}`,
      },
      body: JSON.stringify({ preferredLanguage: null }),
    });
    assert.equal(cleared.status, 200);
    const studio = await startStudio(profile);
    try {
      await studio.waitFor(shown('[role="alert"]'));
      const [text] = await alerts(studio);
      assert.match(
        text,
        /^Your saved profile could not be opened \(Could not read profile data: Is a directory\)\./,
      );
      await studio.evaluate(
        `document.querySelector('[data-locale="de"]').click();`,
      );
      await studio.waitFor(shown('[data-testid="studio-shell"]'));
    } finally {
      await studio.stop();
    }
    assert.deepEqual(
      await readdir(profile.appDataDir).then((n) =>
        n.filter((x) => x.startsWith("profile")),
      ),
      ["profile.json"],
    );
  } finally {
    await profile.remove();
  }
});
