// Sharing a folder of two saved clips from the real studio against the backend stand-in:
// as a direct share to the coach, then as a Secure Link prepared in the background, whose
// activity the team dashboard then shows.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startBackend } from "./backend.mjs";
import { makeProfile, startStudio } from "./harness.mjs";
import { seedFolderAndMatch } from "./videos.mjs";

const shown = (selector) => `document.querySelector('${selector}') !== null`;
const textShown = (text) =>
  `document.body.textContent.includes(${JSON.stringify(text)})`;
const named = (selector, text) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent === ${JSON.stringify(text)} && !e.disabled)`;

describe("sharing a folder", () => {
  let backend;
  let profile;
  let studio;

  const click = async (selector, text) => {
    await studio.waitFor(named(selector, text));
    await studio.evaluate(`${named(selector, text)}.click();`);
  };
  const openShareDialog = async () => {
    await studio.evaluate(
      `document.querySelector('[data-testid="my-folders"] button[aria-label="Folder options"]').click();`,
    );
    await click('[role="menuitem"]', "Share Folder");
    await studio.waitFor(shown('[role="dialog"]'));
  };

  before(async () => {
    backend = await startBackend();
    profile = await makeProfile();
    const source = await seedFolderAndMatch(profile);
    studio = await startStudio(profile, {
      env: { QUORVANE_TEST_BACKEND_URL: backend.url },
    });
    for (const [i, clipName] of ["Corner", "Free kick"].entries()) {
      const saved = await studio.invoke("save_clip", {
        source,
        sourceDisplayName: "match.mp4",
        clipName,
        startSec: i,
        endSec: i + 1,
        pausePointSec: i + 0.5,
        createdAt: new Date(Date.now() - (2 - i) * 1000).toISOString(),
        locationType: "myFolder",
        locationId: "f1",
        drawing: null,
        freezeDurationSec: 0,
        tracking: null,
      });
      assert.equal(saved.ok, true, JSON.stringify(saved.value));
    }
    // The saved clips are read by the next start-up load.
    await studio.driver.navigate().refresh();
    await studio.waitFor(shown('[data-locale="en"]'));
    await studio.evaluate(
      `document.querySelector('[data-locale="en"]').click();`,
    );
    await studio.waitFor(shown('[data-testid="studio-shell"]'));
  });

  after(async () => {
    await studio?.stop();
    backend?.close();
    await profile?.remove();
  });

  test("a direct share to Myself uploads both clips and reports the invitation", async () => {
    await openShareDialog();
    await studio.waitFor(textShown("Set pieces (2 Videos)"));
    await click("button", "Direct Team Share");
    await click('[role="checkbox"]', "Myself");
    await click("button", "Send");
    await studio.waitFor(textShown("Sent to 1 recipient"));

    const created = backend.requests.find(
      (r) => r.method === "POST" && r.path === "/share",
    );
    assert.equal(created.body.mode, "direct");
    assert.equal(created.body.title, "Set pieces");
    assert.deepEqual(created.body.recipients, [{ recipientType: "self" }]);
    const clips = created.body.folders[0].clips;
    assert.deepEqual(clips.map((c) => c.name).sort(), ["Corner", "Free kick"]);
    assert.ok(clips.every((c) => !("filePath" in c)));
    assert.deepEqual(
      backend.uploads.map((u) => u.type),
      ["video/mp4", "image/jpeg", "video/mp4", "image/jpeg"],
    );
    assert.ok(backend.uploads.every((u) => u.size > 0));
    const published = [...backend.shares.values()].find(
      (share) => share.mode === "direct",
    );
    assert.ok(published.publishedAt, "the share was published");
    await click("button", "Done");
    await studio.waitFor(`!(${shown('[role="dialog"]')})`);
  });

  test("a Secure Link share is prepared in the background and shows its link", async () => {
    await openShareDialog();
    await click("button", "Secure Link Share");
    await click("button", "Got it");
    await studio.waitFor(textShown("Share is ready"));
    const link = await studio.evaluate(
      `return document.querySelector('input[aria-label="Share link"]').value;`,
    );
    const created = backend.requests.filter(
      (r) => r.method === "POST" && r.path === "/share",
    );
    assert.equal(created.length, 2);
    assert.equal(created[1].body.mode, "link");
    assert.ok(!("recipients" in created[1].body));
    assert.match(link, /\/share\/[A-Za-z0-9_-]{20,}$/);

    // The share result leads to its activity in the team dashboard.
    await click("button", "Open Analytics");
    await studio.waitFor(textShown("Share Analytics"));
    await studio.waitFor(textShown("No one has opened this link yet."));
    const detail = await studio.evaluate("return document.body.textContent;");
    assert.match(detail, /Active · \d+ days left/);
    assert.match(detail, /2 clips · 0 viewers/);
  });
});
