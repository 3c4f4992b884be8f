// The library in the real studio: pin folders, a folder tree with drag and drop, clips
// moved, renamed, exported and tagged with an athlete, all still there after a restart.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readdir, readFile, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { eventually, makeProfile, startStudio } from "./harness.mjs";

const run = promisify(execFile);
const require = (await import("node:module")).createRequire(
  new URL("../../web/package.json", import.meta.url),
);
const { By, Key, Origin } = require("selenium-webdriver");

async function ffmpeg(...args) {
  await run("ffmpeg", ["-loglevel", "error", "-y", ...args]);
}

// A 6 s H.264/AAC source and a small portrait photo, both made here.
async function makeFixtures(dir) {
  const video = path.join(dir, "match.mp4");
  await ffmpeg(
    ...["-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30"],
    ...["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"],
    ...[
      "-t",
      "6",
      "-c:v",
      "libx264",
      "-preset",
      "veryfast",
      "-pix_fmt",
      "yuv420p",
    ],
    ...["-g", "30", "-c:a", "aac", video],
  );
  const photo = path.join(dir, "face.png");
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "color=c=0x3366cc:size=96x96",
    "-frames:v",
    "1",
    photo,
  );
  return { video, photo };
}

const css = (selector) => JSON.stringify(selector);

class Library {
  constructor(studio) {
    this.studio = studio;
    this.driver = studio.driver;
  }
  async waitFor(expression) {
    try {
      await this.studio.waitFor(expression);
    } catch (error) {
      throw new Error(`not met: ${expression}`, { cause: error });
    }
  }
  async shown(selector) {
    await this.waitFor(`document.querySelector(${css(selector)}) !== null`);
    return this.driver.findElement(By.css(selector));
  }
  // The first element matching `selector` whose accessible text (label or content) is `name`.
  async named(selector, name) {
    const expr = `[...document.querySelectorAll(${css(selector)})].find((e) =>
      (e.getAttribute("aria-label") ?? e.textContent).trim() === ${css(name)})`;
    await this.waitFor(`${expr} !== undefined`);
    return this.driver.executeScript(`return ${expr};`);
  }
  async click(selector, name) {
    const element =
      name === undefined
        ? await this.shown(selector)
        : await this.named(selector, name);
    await element.click();
    return element;
  }
  async type(selector, text) {
    const field = await this.shown(selector);
    await field.sendKeys(text);
    return field;
  }
  // A press, a move past the gesture threshold and a release over `target`.
  async drag(source, target, { dy = 0.5 } = {}) {
    const rect = await this.driver.executeScript(
      "const r = arguments[0].getBoundingClientRect(); return [r.height];",
      target,
    );
    await this.driver
      .actions()
      .move({ origin: source })
      .press()
      .move({ origin: Origin.POINTER, x: 0, y: 12, duration: 50 })
      .move({
        origin: target,
        x: 0,
        y: Math.round(rect[0] * (dy - 0.5)),
        duration: 150,
      })
      .move({ origin: Origin.POINTER, x: 1, y: 0, duration: 20 })
      .release()
      .perform();
  }
  // The shell's dialogs answer what the test says; the commands behind them run for real.
  // The next dialogs, open or save, answer these paths in turn without showing.
  async answerDialogs(answers) {
    for (const answer of answers)
      await this.studio.invoke("test_script_dialog", { paths: [answer] });
  }
  rowOfClip(name) {
    return this.named("[data-clip-row] [role=button]", name);
  }
  pinOrder() {
    return this.studio.evaluate(
      `return [...document.querySelectorAll('[data-testid="quick-folders-bar"] [data-pin-folder-reorder-id]')]
         .map((e) => e.textContent.trim());`,
    );
  }
}

async function readJson(file) {
  return JSON.parse(await readFile(file, "utf8"));
}

async function clipRecords(profile) {
  const root = path.join(profile.appDataDir, "Library", "Clips");
  const records = [];
  for (const entry of await readdir(root)) {
    records.push(await readJson(path.join(root, entry, "meta.json")));
  }
  return records;
}

async function openStudio(profile) {
  const studio = await startStudio(profile);
  const lib = new Library(studio);
  await lib.waitFor(`document.querySelector("#root > *") !== null`);
  return { studio, lib };
}

describe("library in the real studio", () => {
  let profile;
  let fixtures;
  let studio;
  let lib;

  before(async () => {
    profile = await makeProfile();
    fixtures = await makeFixtures(profile.home);
    ({ studio, lib } = await openStudio(profile));
    for (const [i, clipName] of [
      "Corner kick",
      "Counter press",
      "Goal kick",
    ].entries()) {
      const saved = await studio.invoke("save_clip", {
        source: fixtures.video,
        sourceDisplayName: "match.mp4",
        clipName,
        startSec: i,
        endSec: i + 2,
        pausePointSec: i + 1,
        createdAt: new Date(Date.now() - (3 - i) * 1000).toISOString(),
        locationType: "workspace",
        locationId: null,
        drawing: null,
        freezeDurationSec: 0,
        tracking: null,
      });
      assert.equal(saved.ok, true, JSON.stringify(saved.value));
    }
    // The saved clips are read by the next start-up load.
    await studio.driver.navigate().refresh();
    await lib.click('[data-locale="en"]');
    await lib.shown('[data-testid="studio-shell"]');
    await lib.rowOfClip("Corner kick");
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("pin folders are created, renamed, reordered by drag and deleted", async () => {
    await lib.click("button", "Create Pin Folder");
    await lib.type(
      'input[aria-label="New Pin Folder name"]',
      `Set plays${Key.ENTER}`,
    );
    await lib.named("[data-pin-folder-reorder-id]", "Set plays");
    assert.deepEqual((await lib.pinOrder()).slice(0, 2), [
      "Set plays",
      "Defense",
    ]);

    const pill = await lib.named("[data-pin-folder-reorder-id]", "Set plays");
    await lib.driver.actions().doubleClick(pill).perform();
    const field = await lib.shown('input[aria-label="Pin Folder name"]');
    await field.sendKeys(Key.chord(Key.CONTROL, "a"));
    await field.sendKeys(`Corners${Key.ENTER}`);
    await lib.named("[data-pin-folder-reorder-id]", "Corners");

    await lib.drag(
      await lib.named("[data-pin-folder-reorder-id]", "Corners"),
      await lib.named("[data-pin-folder-reorder-id]", "Goals"),
    );
    await lib.waitFor(
      `document.querySelectorAll("[data-pin-folder-reorder-id]")[3]?.textContent === "Corners"`,
    );
    assert.deepEqual(await lib.pinOrder(), [
      "Defense",
      "Attack",
      "Goals",
      "Corners",
      "Free-kicks",
    ]);

    await lib.click("[data-pin-folder-reorder-id]", "Free-kicks");
    await lib.click(
      '[data-testid="manage-library"] button[aria-label="Library options"]',
    );
    await lib.click('[role="menuitem"]', "Delete Folder");
    await lib.click('[role="menu"] button', "Delete");
    await lib.waitFor(
      `![...document.querySelectorAll("[data-pin-folder-reorder-id]")].some((e) => e.textContent === "Free-kicks")`,
    );

    // The page writes the file after it shows the change.
    await eventually(async () => {
      const stored = await readJson(
        path.join(profile.appDataDir, "library.json"),
      );
      assert.deepEqual(
        stored.pinFolders.map((p) => p.name),
        ["Defense", "Attack", "Goals", "Corners"],
      );
    });
  });

  test("a folder tree is built by drag and drop and a clip is dropped into it", async () => {
    await lib.click("button", "New Folder");
    await lib.type(
      'input[aria-label="New folder name"]',
      `Set pieces${Key.ENTER}`,
    );
    const setPieces = await lib.named(
      "[data-folder-reorder-nest]",
      "Set pieces",
    );
    // Nest it inside TRAINING (the middle of the row).
    await lib.drag(
      setPieces,
      await lib.named("[data-folder-reorder-nest]", "TRAINING"),
    );
    await lib.waitFor(
      `![...document.querySelectorAll("[data-folder-reorder-nest]")].some((e) => e.getAttribute("aria-label") === "Set pieces")`,
    );
    // Reorder OPPONENTS before PRE-MATCH (the top band of the row).
    await lib.drag(
      await lib.named("[data-folder-reorder-nest]", "OPPONENTS"),
      await lib.named("[data-folder-reorder-nest]", "PRE-MATCH"),
      { dy: 0.1 },
    );
    await lib.waitFor(
      `document.querySelector("[data-folder-reorder-nest]")?.getAttribute("aria-label") === "OPPONENTS"`,
    );

    await lib.drag(
      await lib.rowOfClip("Corner kick"),
      await lib.named("[data-folder-reorder-nest]", "TRAINING"),
    );
    await lib.waitFor(
      `document.querySelector('[data-testid="manage-library"] [aria-label="Corner kick"]') === null`,
    );

    await eventually(async () => {
      const stored = await readJson(
        path.join(profile.appDataDir, "library.json"),
      );
      const byName = Object.fromEntries(stored.folders.map((f) => [f.name, f]));
      assert.equal(byName["Set pieces"].parentId, byName.TRAINING.id);
      assert.equal(byName.OPPONENTS.sortOrder, 0);
      const clip = (await clipRecords(profile)).find(
        (c) => c.name === "Corner kick",
      );
      assert.deepEqual(
        [clip.locationType, clip.locationId],
        ["myFolder", byName.TRAINING.id],
      );
    });
  });

  test("selected clips are exported into a folder without overwriting", async () => {
    const folder = path.join(profile.home, "exports");
    await mkdir(folder);
    await writeFile(path.join(folder, "Goal kick.mp4"), "already here");
    await lib.answerDialogs([folder]);
    await lib.click(
      '[data-testid="manage-library"] button[aria-label="Library options"]',
    );
    await lib.click('[role="menuitem"]', "Select Clips");
    await lib.click('[role="checkbox"]', "Select Goal kick");
    await lib.click('[role="checkbox"]', "Select Counter press");
    await lib.click('button[aria-label="Export Selected Videos"]');
    await lib.waitFor(
      `document.querySelector('[data-testid="selection-bar"]')?.textContent.includes("2 videos exported")`,
    );
    assert.deepEqual((await readdir(folder)).sort(), [
      "Counter press.mp4",
      "Goal kick (2).mp4",
      "Goal kick.mp4",
    ]);
    assert.equal(
      await readFile(path.join(folder, "Goal kick.mp4"), "utf8"),
      "already here",
    );
    await lib.click('button[aria-label="Cancel Selection"]');
  });

  test("a clip is renamed in place and exported through the save dialog", async () => {
    const row = await lib.rowOfClip("Counter press");
    const name = await row.findElement(
      By.xpath(".//span[text()='Counter press']"),
    );
    await lib.driver.actions().doubleClick(name).perform();
    const field = await lib.shown('input[aria-label="Clip name"]');
    await field.sendKeys(Key.chord(Key.CONTROL, "a"));
    await field.sendKeys(`High press: 2/3${Key.ENTER}`);
    await lib.rowOfClip("High press: 2/3");
    await lib.waitFor("true");
    const record = await eventually(async () => {
      const renamed = (await clipRecords(profile)).find(
        (c) => c.id && c.name === "High press: 2/3",
      );
      assert.ok(renamed, "the new name reaches meta.json");
      return renamed;
    });

    const destination = path.join(profile.home, "High press 23.mp4");
    await lib.answerDialogs([destination]);
    const options = await (
      await lib.rowOfClip("High press: 2/3")
    ).findElement(By.css('button[aria-label="Clip options"]'));
    await options.click();
    await lib.click('[role="menuitem"]', "Export Video");
    const listed = await studio.invoke("list_clips");
    const original = listed.value.find((c) => c.id === record.id);
    const size = (await stat(original.filePath)).size;
    // The copy can wait behind thumbnail work on a busy machine; the file is the outcome.
    const menuText = () =>
      studio.evaluate(
        `return document.querySelector('[role="menu"]')?.textContent ?? "closed";`,
      );
    await eventually(async () => {
      const copied = (await stat(destination).catch(() => ({ size: 0 }))).size;
      assert.equal(
        copied,
        size,
        `export did not finish; the menu shows: ${await menuText()}`,
      );
    });
    // The page hears of the copy after it is whole: "Exported" shows for a moment, then
    // the menu closes on its own.
    await eventually(async () => {
      const menu = await menuText();
      assert.ok(menu === "closed" || menu.includes("Exported"), menu);
    });
  });

  test("a clip opened from the list shows its own name on the title badge", async () => {
    const row = await lib.shown("[data-clip-row] [role=button]");
    const name = (await row.getAttribute("aria-label")).trim();
    await row.click();
    await lib.waitFor(
      `window.__quorvanePlayer.session.getState().video.mode === "clip_preview"`,
    );
    await lib.waitFor(
      `document.querySelector('[class*="titleBadge"]')?.textContent === ${css(name)}`,
    );
    await lib.click("button", "Close Clip");
    await lib.waitFor(
      `window.__quorvanePlayer.session.getState().video.mode !== "clip_preview"`,
    );
  });

  test("an athlete with a generated photo is created and tagged on a clip", async () => {
    await lib.answerDialogs([fixtures.photo]);
    await lib.click(
      '[data-testid="quick-folders-bar"] button',
      "Create New Athlete",
    );
    const dialog = '[role="dialog"][aria-labelledby="athlete-editor-title"]';
    await lib.shown(dialog);
    await lib.type(`${dialog} input[type="text"]`, "Mia");
    const inputs = await lib.driver.findElements(By.css(`${dialog} input`));
    await inputs[1].sendKeys("Stone");
    await lib.type(
      `${dialog} input[role="combobox"][aria-label="Position suggestions"]`,
      "Striker",
    );
    await lib.click(`${dialog} button`, "Upload Photo");
    await lib.named(`${dialog} button`, "Change Photo");
    const numberField = await lib.driver.findElement(
      By.css(`${dialog} input[inputmode="numeric"]`),
    );
    await numberField.sendKeys("9");
    await lib.click(`${dialog} button`, "Save");
    await lib.waitFor(`document.querySelector(${css(dialog)}) === null`);
    await lib.named('button[aria-label="Select athlete"]', "Select athlete");

    const options = await (
      await lib.rowOfClip("High press: 2/3")
    ).findElement(By.css('button[aria-label="Clip options"]'));
    await options.click();
    await lib.click('[role="menuitem"]', "Add Athlete to Clip");
    await lib.click('[role="option"]', "Mia Stone" + "Striker" + "9");
    await lib.click("button", "Apply");
    await lib.shown(
      '[data-clip-row] button[aria-label="Athletes on this clip"]',
    );

    const roster = await eventually(async () => {
      const written = await readJson(
        path.join(profile.appDataDir, "Athletes", "athletes.json"),
      );
      assert.equal(written.athletes.length, 1);
      return written;
    });
    const [mia] = roster.athletes;
    assert.match(mia.id, /^athlete-draft-/);
    assert.equal((await stat(mia.photoPath)).isFile(), true);
    await eventually(async () => {
      const tagged = (await clipRecords(profile)).find((c) =>
        c.athleteIds?.includes(mia.id),
      );
      assert.equal(tagged?.name, "High press: 2/3");
    });
  });

  test("after a restart everything is found again", async () => {
    await studio.stop();
    ({ studio, lib } = await openStudio(profile));
    await lib.shown('[data-testid="studio-shell"]');
    // A deleted default pin folder comes back first at every start.
    await lib.named("[data-pin-folder-reorder-id]", "Free-kicks");
    assert.deepEqual(await lib.pinOrder(), [
      "Free-kicks",
      "Defense",
      "Attack",
      "Goals",
      "Corners",
    ]);
    await lib.waitFor(
      `document.querySelector('button[aria-label="Select athlete"]')?.textContent.includes("Mia Stone")`,
    );
    await lib.rowOfClip("High press: 2/3");
    await lib.shown(
      '[data-clip-row] button[aria-label="Athletes on this clip"]',
    );
    await new Promise((r) => setTimeout(r, 300));
    await lib.click("[data-folder-reorder-nest]", "TRAINING");
    await lib.named("[data-folder-reorder-nest]", "Set pieces");
    await lib.rowOfClip("Corner kick");
  });
});
