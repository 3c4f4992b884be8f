// The drawing tools and the player's controls as a coach reaches them: every control is
// pressed with the real pointer where it is drawn, and what lies at that point must be it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import { makeProfile, Origin, startStudio } from "./harness.mjs";
import { enterStudio, makeVideo, openAndPause } from "./videos.mjs";

const run = promisify(execFile);
const shown = (selector) =>
  `document.querySelector(${JSON.stringify(selector)}) !== null`;
const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;
const drawing = (expression) =>
  `((s) => ${expression})(window.__quorvaneDrawing.store.getState())`;

// Page functions that find one element: `find(args)` is the body of a function.
const toolbarButton = (label) =>
  `return document.querySelector('nav button[aria-label=${JSON.stringify(label)}]');`;
const dockButton = (label) =>
  `return [...document.querySelectorAll('button[aria-label=${JSON.stringify(label)}]')].find((b) => !b.closest("nav"));`;
const byText = (selector, text) =>
  `return [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)});`;

/**
 * Where an element is drawn and whether a press at its centre reaches it: the element the
 * page hit-tests there is it or inside it.
 */
function reach(studio, find) {
  return studio.evaluate(
    `const el = (() => { ${find} })();
     if (!el) return null;
     const r = el.getBoundingClientRect();
     const x = r.left + r.width / 2, y = r.top + r.height / 2;
     const hit = document.elementFromPoint(x, y);
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, x, y,
              reached: hit !== null && el.contains(hit),
              hit: hit && (hit.getAttribute("aria-label") || hit.textContent.trim().slice(0, 30) || hit.tagName),
              windowWidth: innerWidth, windowHeight: innerHeight };`,
  );
}

async function assertReachable(studio, find, what, inside) {
  const box = await reach(studio, find);
  assert.ok(box, `${what} is not on the page`);
  const bounds = inside ?? {
    left: 0,
    top: 0,
    right: box.windowWidth,
    bottom: box.windowHeight,
  };
  assert.ok(
    box.left >= bounds.left - 0.5 &&
      box.top >= bounds.top - 0.5 &&
      box.right <= bounds.right + 0.5 &&
      box.bottom <= bounds.bottom + 0.5,
    `${what} lies outside ${JSON.stringify(bounds)}: ${JSON.stringify(box)}`,
  );
  assert.ok(box.reached, `a press on ${what} hits ${box.hit}`);
  return box;
}

/** A real pointer click at a point of the window. */
async function clickAt(studio, x, y) {
  await studio.driver
    .actions()
    .move({ origin: Origin.VIEWPORT, x: Math.round(x), y: Math.round(y) })
    .press()
    .release()
    .perform();
}

async function press(studio, find, what) {
  const box = await assertReachable(studio, find, what);
  await clickAt(studio, box.x, box.y);
  return box;
}

/** The drawing layer's box: drawings go where the paused picture is. */
const layerBox = (studio) =>
  studio.evaluate(
    `const r = document.querySelector('[data-testid="drawing-layer"]').getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`,
  );

/** A real pointer click at the fractions (fx, fy) of the drawing layer; answers the point. */
async function clickLayerAt(studio, fx, fy) {
  const layer = await layerBox(studio);
  const point = {
    x: layer.left + fx * layer.width,
    y: layer.top + fy * layer.height,
  };
  await clickAt(studio, point.x, point.y);
  return point;
}

/** The colour of one pixel of a screenshot, read by the page's own image decoder. */
async function screenPixel(studio, x, y) {
  const png = (await studio.screenshot()).toString("base64");
  return studio.evaluate(
    `const image = new Image();
     await new Promise((resolve, reject) => {
       image.onload = resolve;
       image.onerror = () => reject(new Error("screenshot did not decode"));
       image.src = "data:image/png;base64," + args[0];
     });
     const scale = image.width / innerWidth;
     const c = document.createElement("canvas");
     c.width = image.width;
     c.height = image.height;
     const ctx = c.getContext("2d");
     ctx.drawImage(image, 0, 0);
     return [...ctx.getImageData(Math.round(args[1] * scale), Math.round(args[2] * scale), 1, 1).data.slice(0, 3)];`,
    png,
    x,
    y,
  );
}

describe("drawing tools and player controls in reach", () => {
  let profile;
  let studio;
  let match;
  let phone;
  let face;

  // Opens a video as the user does and pauses it with the Space key, ready to draw unless
  // only the controls are wanted.
  async function openPaused(file, { draw = true } = {}) {
    if (await studio.evaluate(`return ${video("sourcePath")} !== "";`)) {
      await press(studio, byText("button", "Close Video"), '"Close Video"');
      // Drawings not saved yet make Close Video ask first: they are thrown away here.
      const discard = byText("button", "Discard");
      await studio.waitFor(
        `${video("sourcePath")} === "" || (() => { ${discard} })() !== undefined`,
      );
      if (
        await studio.evaluate(`return (() => { ${discard} })() !== undefined;`)
      ) {
        await press(studio, discard, '"Discard"');
      }
      await studio.waitFor(`${video("sourcePath")} === ""`);
    }
    await openAndPause(studio, file);
    if (draw) await studio.waitFor(shown('[data-testid="drawing-layer"]'));
  }

  before(async () => {
    profile = await makeProfile();
    const media = path.join(profile.home, "Videos");
    match = path.join(media, "match.mp4");
    phone = path.join(media, "phone.mp4");
    face = path.join(profile.home, "face.png");
    await mkdir(media, { recursive: true });
    await makeVideo(match, { size: "1280x720", seconds: 30, gopSeconds: 1 });
    await makeVideo(phone, { size: "360x640", seconds: 30, gopSeconds: 1 });
    await run("ffmpeg", [
      ...["-loglevel", "error", "-y", "-f", "lavfi"],
      ...["-i", "color=c=0x3060c0:s=96x96", "-frames:v", "1", face],
    ]);
    studio = await startStudio(profile);
    await enterStudio(studio);
    await openPaused(match);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("the text styles open left of the Text button, each one in reach", async () => {
    const text = await press(studio, toolbarButton("Text"), "the Text button");
    await studio.waitFor(shown('[role="menu"]'));
    for (const style of ["Plain Text", "Text on Background", "3D Text"]) {
      const item = await assertReachable(
        studio,
        byText('[role="menuitem"]', style),
        `"${style}"`,
      );
      assert.ok(item.right <= text.left, `"${style}" overlaps the button`);
    }
    await press(studio, byText('[role="menuitem"]', "3D Text"), '"3D Text"');
    await studio.waitFor(drawing(`s.activeToolId === "text-3d"`));
    assert.equal(
      await studio.evaluate(`return ${shown('[role="menu"]')};`),
      false,
    );
    await press(studio, toolbarButton("Text"), "the Text button");
    await studio.waitFor(drawing("s.activeToolId === null"));
  });

  test("a highlighted ring and a highlighted text show their dashed outlines", async () => {
    await press(studio, toolbarButton("Double Ring"), "the Double Ring tool");
    const ring = await clickLayerAt(studio, 0.3, 0.6);
    await studio.waitFor(
      drawing(`s.elements.some((e) => e.kind === "ellipse")`),
    );
    const outline = (dash) =>
      studio.evaluate(
        `const o = document.querySelector('[data-testid="drawing-layer"] [stroke-dasharray="${dash}"]');
         if (!o) return null;
         const r = o.getBoundingClientRect();
         return { left: r.left, top: r.top, right: r.right, bottom: r.bottom,
                  stroke: getComputedStyle(o).stroke,
                  accent: getComputedStyle(document.documentElement).getPropertyValue("--color-accent").trim() };`,
      );
    await studio.waitFor(
      shown('[data-testid="drawing-layer"] [stroke-dasharray="3 3"]'),
    );
    const ringOutline = await outline("3 3");
    assert.ok(
      ringOutline.left < ring.x &&
        ring.x < ringOutline.right &&
        ringOutline.top < ring.y &&
        ring.y < ringOutline.bottom,
      `the outline ${JSON.stringify(ringOutline)} is not round the ring at ${JSON.stringify(ring)}`,
    );
    assert.notEqual(ringOutline.stroke, "none");

    // A text already drawn, highlighted by a click on it with the Select tool.
    await studio.evaluate(
      `const s = window.__quorvaneDrawing.store;
       s.setState({ elements: [...s.getState().elements, { id: "text-outline", kind: "text",
         mode: "freeze", color: "#ffd60a", style: "plain", center: { x: 0.7, y: 0.3 },
         scale: 1.5, bold: true, content: "PRESS" }] });`,
    );
    await press(studio, toolbarButton("Select"), "the Select tool");
    const middle = (await clickLayerAt(studio, 0.7, 0.3)).x;
    await studio.waitFor(
      shown('[data-testid="drawing-layer"] [stroke-dasharray="4 4"]'),
    );
    const textOutline = await outline("4 4");
    assert.ok(
      textOutline.left < middle && middle < textOutline.right,
      JSON.stringify(textOutline),
    );
    await press(studio, toolbarButton("Select"), "the Select tool");
  });

  test("the colour picker's swatches lie on the popover's own surface", async () => {
    await press(studio, toolbarButton("Drawing color"), "the colour swatch");
    await studio.waitFor(shown('[role="listbox"][aria-label="Color"]'));
    // The gap between the first two swatches shows the popover, not what lies under it.
    const gap = await studio.evaluate(
      `const [a, b] = document.querySelectorAll('[role="listbox"][aria-label="Color"] [role="option"]');
       const ra = a.getBoundingClientRect(), rb = b.getBoundingClientRect();
       const surface = a.closest(".popover");
       return { x: (ra.right + rb.left) / 2, y: (ra.top + ra.bottom) / 2,
                background: getComputedStyle(surface).backgroundColor };`,
    );
    const pixel = await screenPixel(studio, gap.x, gap.y);
    const expected = gap.background.match(/\d+/g)?.slice(0, 3).map(Number);
    assert.ok(
      expected &&
        !/rgba\(.*, 0\)|transparent/.test(gap.background) &&
        pixel.every((c, i) => Math.abs(c - expected[i]) <= 6),
      `between the swatches: ${pixel}, the popover's background ${gap.background}`,
    );
    await press(studio, toolbarButton("Drawing color"), "the colour swatch");
    await studio.waitFor(`!${shown('[role="listbox"][aria-label="Color"]')}`);
  });

  test("an athlete created from the Athlete tool is ready to place", async () => {
    await press(studio, toolbarButton("Athlete"), "the Athlete tool");
    await press(
      studio,
      byText('[role="listbox"] button', "Create New Athlete"),
      "the create row",
    );
    await studio.waitFor(shown('[role="dialog"][aria-modal="true"]'));
    const field = (label) =>
      studio.driver.executeScript(
        `const label = [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.textContent.trim() === arguments[0]);
         return label ? document.getElementById(label.htmlFor) : document.querySelector('[role="dialog"] [aria-label="' + arguments[0] + '"]');`,
        label,
      );
    await (await field("First Name")).sendKeys("Mia");
    await (await field("Last Name")).sendKeys("Stone");
    await (await field("Position suggestions")).sendKeys("Striker");
    await (await field("Shirt Number")).sendKeys("7");
    await studio.invoke("test_script_dialog", { paths: [face] });
    await press(
      studio,
      byText('[role="dialog"] button', "Upload Photo"),
      '"Upload Photo"',
    );
    await studio.waitFor(
      `[...document.querySelectorAll('[role="dialog"] button')].some((b) => b.textContent.trim() === "Change Photo")`,
    );
    await press(studio, byText('[role="dialog"] button', "Save"), '"Save"');
    await studio.waitFor(`!${shown('[role="dialog"][aria-modal="true"]')}`);
    await studio.waitFor(
      drawing(
        `s.activeToolId === "athlete" && s.selectedAthleteToolId !== null`,
      ),
    );
    await clickLayerAt(studio, 0.5, 0.7);
    await studio.waitFor(
      drawing(
        `s.elements.some((e) => e.kind === "athlete" && e.athleteId === s.selectedAthleteToolId)`,
      ),
    );
  });

  test("the full-screen dock does what the toolbar does", async () => {
    await press(studio, toolbarButton("Select"), "the Select tool");
    const layer = await layerBox(studio);
    await studio.driver
      .actions()
      .move({
        origin: Origin.VIEWPORT,
        x: Math.round(layer.left + 40),
        y: Math.round(layer.bottom - 60),
      })
      .perform();
    await press(
      studio,
      `return document.querySelector('[data-testid="player"] button[aria-label="Full screen"]');`,
      "the Full screen button",
    );
    await studio.waitFor(shown('button[aria-label="Hide Draw Tools"]'));
    await studio.waitFor(shown('[data-testid="drawing-layer"]'));

    // Text: the styles, then a text where the pointer clicks.
    const textIds = `${drawing(`s.elements.filter((e) => e.kind === "text").map((e) => e.id)`)}`;
    const before = await studio.evaluate(`return ${textIds};`);
    const textButton = await press(
      studio,
      dockButton("Text"),
      "the dock's Text button",
    );
    await studio.waitFor(shown('[role="menu"]'));
    const plain = await assertReachable(
      studio,
      byText('[role="menuitem"]', "Plain Text"),
      '"Plain Text"',
    );
    assert.ok(plain.right <= textButton.left, "the styles overlap the dock");
    await clickAt(studio, plain.x, plain.y);
    await studio.waitFor(drawing(`s.activeToolId === "text-plain"`));
    const at = await clickLayerAt(studio, 0.25, 0.25);
    await studio.waitFor(
      `${textIds}.some((id) => !${JSON.stringify(before)}.includes(id))`,
    );

    // The dock's colour swatch opens and closes the picker; a colour is chosen in it.
    const swatch = () =>
      press(studio, dockButton("Drawing color"), "the dock's colour swatch");
    const chooseColour = (name) =>
      press(
        studio,
        `return document.querySelector('[role="listbox"][aria-label="Color"] [aria-label="${name}"]');`,
        name,
      );

    // The colour recolours the selected text.
    await press(studio, dockButton("Select"), "the dock's Select tool");
    await studio.waitFor(drawing(`s.activeToolId === "select"`));
    await clickAt(studio, at.x, at.y);
    await studio.waitFor(
      drawing(
        `s.elements.find((e) => e.id === s.selectedElementId)?.kind === "text"`,
      ),
    );
    await swatch();
    await chooseColour("Red");
    await studio.waitFor(
      drawing(
        `s.elements.find((e) => e.id === s.selectedElementId)?.color === "#ff3b30"`,
      ),
    );
    await swatch();

    // New athlete colours offered as the default.
    await press(studio, dockButton("Athlete"), "the dock's Athlete tool");
    await press(
      studio,
      `return document.querySelector('[role="listbox"] [role="option"][data-athlete-row]');`,
      "the new athlete",
    );
    await studio.waitFor(drawing(`s.activeToolId === "athlete"`));
    await swatch();
    await chooseColour("Deep Blue");
    await swatch();
    await studio.waitFor(
      shown('[role="dialog"][aria-label="Set these as your default colors?"]'),
    );
    await press(
      studio,
      byText('[role="dialog"] button', "Use as default"),
      '"Use as default"',
    );
    await studio.waitFor(
      `!${shown('[role="dialog"][aria-label="Set these as your default colors?"]')}`,
    );
    // The default now holds these colours: closing the picker again asks nothing.
    await swatch();
    await swatch();
    assert.equal(
      await studio.evaluate(
        `return ${shown('[role="dialog"][aria-label="Set these as your default colors?"]')};`,
      ),
      false,
    );

    // Tracking waits for a match, in the dock as in the toolbar.
    const disabled = () =>
      studio.evaluate(
        `const [dock] = [...document.querySelectorAll('button[aria-label="Tracking"]')].filter((b) => !b.closest("nav"));
         return [dock.disabled, document.querySelector('nav button[aria-label="Tracking"]').disabled];`,
      );
    assert.deepEqual(await disabled(), [false, false]);
    await studio.evaluate(
      `const s = window.__quorvanePlayer.session;
       s.setState({ video: { ...s.getState().video, status: "error" } });`,
    );
    assert.deepEqual(await disabled(), [true, true]);
    await studio.evaluate(
      `const s = window.__quorvanePlayer.session;
       s.setState({ video: { ...s.getState().video, status: "paused" } });`,
    );
    await press(
      studio,
      `return document.querySelector('button[aria-label="Close full screen"]');`,
      "the full screen's close button",
    );
    await studio.waitFor(`!${shown('button[aria-label="Hide Draw Tools"]')}`);
  });

  test("an upright video's control bar keeps the stage's width, every control on it reachable", async () => {
    await openPaused(phone, { draw: false });
    // The notice of a sound copy being made, held on however the copy's making goes.
    await studio.evaluate(
      `const session = window.__quorvanePlayer.session;
       session.setState({ audioPreparing: true });
       window.__holdPreparing = session.subscribe((s) => {
         if (!s.audioPreparing) session.setState({ audioPreparing: true });
       });`,
    );
    const player = await studio.evaluate(
      `const r = document.querySelector('[data-testid="player"]').getBoundingClientRect();
       return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`,
    );
    assert.ok(player.right - player.left < 500, JSON.stringify(player));
    const stage = await studio.evaluate(
      `const r = document.querySelector('[data-testid="player"]').parentElement.getBoundingClientRect();
       return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`,
    );
    const bar = await studio.evaluate(
      `const r = document.querySelector('[role="slider"][aria-label="Seek"]').closest('[class*="controlsLayer"]').getBoundingClientRect();
       return { left: r.left, right: r.right };`,
    );
    assert.ok(
      Math.abs(bar.left - stage.left) < 1 &&
        Math.abs(bar.right - stage.right) < 1,
      `the control bar spans ${JSON.stringify(bar)} of a stage of ${JSON.stringify(stage)}`,
    );
    await studio.driver
      .actions()
      .move({
        origin: Origin.VIEWPORT,
        x: Math.round((player.left + player.right) / 2),
        y: Math.round(player.bottom - 40),
      })
      .perform();
    await studio.waitFor(
      `getComputedStyle(document.querySelector('[data-testid="player"] button[aria-label="Full screen"]').parentElement.parentElement).opacity === "1"`,
    );
    for (const label of [
      "Previous video",
      "Play",
      "Next video",
      "Mute",
      "Slower",
      "Faster",
      "Full screen",
    ]) {
      await assertReachable(
        studio,
        `return document.querySelector('[data-testid="player"] button[aria-label="${label}"]');`,
        `"${label}"`,
        stage,
      );
    }
    const preparing = await studio.evaluate(
      `const el = [...document.querySelectorAll('[data-testid="player"] span')].find((s) => s.textContent.trim() === "Preparing audio…");
       const r = el.getBoundingClientRect();
       return { left: r.left, right: r.right, scrollWidth: el.scrollWidth, clientWidth: el.clientWidth };`,
    );
    assert.ok(
      preparing.left >= stage.left &&
        preparing.right <= stage.right + 0.5 &&
        preparing.scrollWidth <= preparing.clientWidth,
      `"Preparing audio…" is cut: ${JSON.stringify(preparing)} in ${JSON.stringify(stage)}`,
    );
    await studio.evaluate(
      `window.__holdPreparing();
       window.__quorvanePlayer.session.setState({ audioPreparing: false });`,
    );
  });
});
